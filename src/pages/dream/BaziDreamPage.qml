import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The dream form: name, gender, birth date and time, birthplace, the dream, the
// saved inputs and the start of an interpretation.
Item {
    id: page
    objectName: "baziDreamPage"

    DreamPageState { id: form }

    readonly property int fieldRadius: 8
    readonly property color fieldFill: Style.dark ? Style.surfaceContainerHighest : Qt.alpha(Style.primaryContainer, 0.35)
    // The dream field's texts follow the request language, not the UI column.
    readonly property string dreamLabel: form.requestLanguage === "en" ? "Dream Content"
                                        : form.requestLanguage === "zh-TW" ? "夢境內容" : "梦境内容"
    readonly property string dreamExample: form.requestLanguage === "en"
                                           ? "Example: I was arguing with a stranger in a crowded street..."
                                           : "例如：在街上行人很多的地方和陌生人吵架..."

    component FieldLabel: Label {
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Style.onSurfaceVariant
    }

    // A rounded box that opens a picker: its text (or a placeholder) and an icon.
    component PickerBox: Rectangle {
        id: box
        property string text
        property string placeholder
        property string iconName
        signal activated()

        implicitHeight: 52
        radius: page.fieldRadius
        color: boxArea.containsMouse ? Qt.alpha(Style.primary, 0.08) : page.fieldFill
        border.width: activeFocus ? 2 : 0
        border.color: Style.primary
        activeFocusOnTab: true
        Keys.onReturnPressed: box.activated()
        Keys.onSpacePressed: box.activated()

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 12
            spacing: 8
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: box.text.length > 0 ? box.text : box.placeholder
                color: box.text.length > 0 ? Style.onSurface : Style.onSurfaceVariant
                font.pixelSize: 15
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Icon {
                name: box.iconName
                size: 22
                color: Style.primary
            }
        }
        MouseArea {
            id: boxArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                box.forceActiveFocus()
                box.activated()
            }
        }
    }

    // One gender choice: the radio button saves, its text only selects.
    component GenderChoice: RowLayout {
        id: choice
        property bool male
        property string label
        spacing: 0
        RadioButton {
            objectName: choice.male ? "dreamMale" : "dreamFemale"
            checked: form.isMale === choice.male
            Material.accent: Style.primary
            onClicked: form._toggleGender(choice.male)
        }
        Label {
            text: choice.label
            font.pixelSize: 15
            color: Style.onSurface
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: form.selectGender(choice.male)
            }
        }
    }

    // Title bar: deep purple with white text and icon in both themes.
    Rectangle {
        id: bar
        objectName: "dreamTitleBar"
        anchors.top: parent.top
        width: parent.width
        height: 56
        color: "#673AB7"
        radius: 12
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 10
            Label {
                objectName: "dreamTitle"
                Layout.fillWidth: true
                text: L10n.tr3("八字解梦", "八字解夢", "Ask Dreams")
                font.pixelSize: 20
                font.weight: Font.Medium
                color: "white"
            }
            IconButton {
                objectName: "dreamHistory"
                iconName: "history"
                iconSize: 20
                iconColor: "white"
                tip: L10n.tr3("解梦历史", "解夢歷史", "Dream History")
                onClicked: form.showHistory()
            }
        }
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 48, 620)
            x: (scroller.width - width) / 2
            y: 28
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    Layout.alignment: Qt.AlignTop
                    spacing: 8
                    FieldLabel { text: L10n.tr3("姓名", "姓名", "Name") }
                    TextField {
                        id: nameField
                        objectName: "dreamName"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 0
                        bottomPadding: 0
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: 16
                        color: Style.onSurface
                        placeholderText: L10n.tr3("请输入姓名", "請輸入姓名", "Enter Name")
                        placeholderTextColor: Style.onSurfaceVariant
                        selectByMouse: true
                        text: form.name
                        onTextEdited: form.name = text
                        background: Rectangle {
                            radius: page.fieldRadius
                            color: page.fieldFill
                            border.width: nameField.activeFocus || form.nameError.length > 0 ? 2 : 0
                            border.color: form.nameError.length > 0 ? Style.error : Style.primary
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    Layout.alignment: Qt.AlignTop
                    spacing: 8
                    FieldLabel { text: L10n.tr3("性别", "性別", "Gender") }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 48
                        radius: page.fieldRadius
                        color: page.fieldFill
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 8
                            spacing: 0
                            GenderChoice {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                male: true
                                label: L10n.tr3("男", "男", "Male")
                            }
                            GenderChoice {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                male: false
                                label: L10n.tr3("女", "女", "Female")
                            }
                        }
                    }
                }
            }
            Label {
                objectName: "dreamNameError"
                visible: form.nameError.length > 0
                text: form.nameError
                color: Style.error
                font.pixelSize: 12
                leftPadding: 16
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 8
                    FieldLabel { text: L10n.tr3("出生时间", "出生時間", "Birth Date & Time") }
                    PickerBox {
                        objectName: "dreamDateTime"
                        Layout.fillWidth: true
                        text: form.dateTimeText
                        iconName: "calendar_today"
                        onActivated: form.selectDateTime()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 8
                    FieldLabel { text: L10n.tr3("出生地址", "出生地址", "Birthplace") }
                    PickerBox {
                        objectName: "dreamLocation"
                        Layout.fillWidth: true
                        text: form.location
                        placeholder: L10n.tr3("请输入出生地址", "請輸入出生地址", "Enter Birthplace")
                        iconName: "location_on"
                        onActivated: form.selectLocation()
                    }
                }
            }

            FieldLabel {
                objectName: "dreamContentLabel"
                Layout.topMargin: 12
                text: page.dreamLabel
            }
            TextArea {
                id: dreamField
                objectName: "dreamContent"
                Layout.fillWidth: true
                // Up to three visible lines; longer dreams scroll inside the field.
                Layout.preferredHeight: Math.min(implicitHeight, 3 * font.pixelSize * 1.5 + topPadding + bottomPadding)
                Layout.minimumHeight: 3 * font.pixelSize * 1.5 + topPadding + bottomPadding
                leftPadding: 16
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12
                wrapMode: TextEdit.Wrap
                font.pixelSize: 16
                color: Style.onSurface
                placeholderText: page.dreamExample
                placeholderTextColor: Style.onSurfaceVariant
                selectByMouse: true
                text: form.dream
                onTextChanged: if (text !== form.dream) form.dream = text
                background: Rectangle {
                    radius: page.fieldRadius
                    color: page.fieldFill
                    border.width: dreamField.activeFocus ? 2 : 0
                    border.color: Style.primary
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: options.implicitHeight + 8
                radius: page.fieldRadius
                color: Qt.alpha(Style.primary, Style.dark ? 0.16 : 0.07)
                RowLayout {
                    id: options
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 0
                    CheckBox {
                        objectName: "dreamTrueSolar"
                        checked: form.useTrueSolarTime
                        text: L10n.tr3("真太阳时", "真太陽時", "True Solar Time")
                        font.pixelSize: 15
                        Material.accent: Style.primary
                        onClicked: form._toggleTrueSolarTime(checked)
                    }
                    Item { Layout.fillWidth: true }
                    Item {
                        implicitWidth: 20
                        implicitHeight: 20
                        Icon {
                            anchors.centerIn: parent
                            visible: !form.saving
                            name: "save"
                            size: 20
                            color: form.autoSave ? Style.primary : Style.onSurfaceVariant
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: form.saving
                            running: visible
                            implicitWidth: 20
                            implicitHeight: 20
                            padding: 0
                        }
                    }
                    Label {
                        leftPadding: 6
                        text: L10n.tr3("保存", "保存", "Save")
                        font.pixelSize: 15
                        color: Style.onSurface
                    }
                    Switch {
                        objectName: "dreamAutoSave"
                        checked: form.autoSave
                        Material.accent: Style.primary
                        onClicked: form._toggleAutoSave(checked)
                    }
                }
            }

            Button {
                id: submit
                objectName: "dreamSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: 56
                enabled: !form.analyzing
                onClicked: form.analyzeDream()
                background: Rectangle {
                    radius: 28
                    color: submit.enabled ? (submit.hovered ? Qt.darker(Style.primary, 1.08) : Style.primary)
                                          : Qt.alpha(Style.primary, 0.55)
                }
                contentItem: Item {
                    implicitHeight: 24
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 10
                        BusyIndicator {
                            visible: form.analyzing
                            running: visible
                            implicitWidth: 20
                            implicitHeight: 20
                            padding: 0
                            Material.accent: "white"
                        }
                        Label {
                            objectName: "dreamSubmitText"
                            text: form.analyzing ? L10n.tr3("正在解析...", "正在解析...", "Analyzing...")
                                                 : L10n.tr3("开始解梦", "開始解夢", "Analyze Dream")
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: Style.onPrimary
                        }
                    }
                }
            }
        }
    }
}
