import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The birth-data form: name, gender, birth date and time, birthplace, the saved
// inputs and the start of a chart.
Item {
    id: page
    objectName: "baziCalculatorPage"

    BaziCalculatorPageState { id: calc }

    // Typing starts in the name field.
    Component.onCompleted: nameField.forceActiveFocus()

    readonly property int fieldRadius: 8
    readonly property color fieldFill: Style.dark ? Style.surfaceContainerHighest : Qt.alpha(Style.primaryContainer, 0.35)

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
            anchors.leftMargin: 16
            anchors.rightMargin: 14
            spacing: 12
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: box.text.length > 0 ? box.text : box.placeholder
                color: box.text.length > 0 ? Style.onSurface : Style.onSurfaceVariant
                font.pixelSize: 16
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
            objectName: choice.male ? "baziMale" : "baziFemale"
            checked: calc.isMale === choice.male
            Material.accent: Style.primary
            onClicked: calc._toggleGender(choice.male)
        }
        Label {
            objectName: choice.male ? "baziMaleText" : "baziFemaleText"
            text: choice.label
            font.pixelSize: 15
            color: Style.onSurface
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: calc.selectGender(choice.male)
            }
        }
    }

    // Title bar: deep purple with white text and icon in both themes.
    Rectangle {
        id: bar
        objectName: "baziTitleBar"
        anchors.top: parent.top
        width: parent.width
        height: 56
        color: "#673AB7"
        radius: 12
        // Square lower corners: only the card's top is rounded.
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
                objectName: "baziTitle"
                Layout.fillWidth: true
                text: L10n.tr3("八字排盘", "八字排盤", "BaZi Calculator")
                font.pixelSize: 20
                font.weight: Font.Medium
                color: "white"
            }
            IconButton {
                objectName: "baziHistory"
                iconName: "history"
                iconSize: 20
                iconColor: "white"
                tip: L10n.tr3("聊天历史", "聊天歷史", "Chat History")
                onClicked: calc.showHistory()
            }
        }
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: form.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            // A comfortable reading width, centred in wide windows.
            width: Math.min(scroller.width - 48, 620)
            x: (scroller.width - width) / 2
            y: 32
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
                        objectName: "baziName"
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
                        text: calc.name
                        onTextEdited: calc.name = text
                        onAccepted: calc.startCalculation()
                        background: Rectangle {
                            radius: page.fieldRadius
                            color: page.fieldFill
                            border.width: nameField.activeFocus || calc.nameError.length > 0 ? 2 : 0
                            border.color: calc.nameError.length > 0 ? Style.error : Style.primary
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
                objectName: "baziNameError"
                visible: calc.nameError.length > 0
                text: calc.nameError
                color: Style.error
                font.pixelSize: 12
                leftPadding: 16
            }

            FieldLabel {
                Layout.topMargin: 12
                text: L10n.tr3("出生时间", "出生時間", "Birth Date & Time")
            }
            PickerBox {
                objectName: "baziDateTime"
                Layout.fillWidth: true
                text: calc.dateTimeText
                iconName: "calendar_today"
                onActivated: calc.selectDateTime()
            }

            FieldLabel {
                Layout.topMargin: 12
                text: L10n.tr3("出生地址", "出生地址", "Birthplace")
            }
            PickerBox {
                objectName: "baziLocation"
                Layout.fillWidth: true
                text: calc.location
                placeholder: L10n.tr3("请输入出生地址", "請輸入出生地址", "Enter Birthplace")
                iconName: "location_on"
                onActivated: calc.selectLocation()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 0
                CheckBox {
                    objectName: "baziTrueSolar"
                    leftPadding: 0
                    checked: calc.useTrueSolarTime
                    text: L10n.tr3("真太阳时", "真太陽時", "True Solar Time")
                    font.pixelSize: 15
                    Material.accent: Style.primary
                    onClicked: calc._toggleTrueSolarTime(checked)
                }
                Item { Layout.fillWidth: true }
                Item {
                    implicitWidth: 20
                    implicitHeight: 20
                    Icon {
                        anchors.centerIn: parent
                        visible: !calc.saving
                        name: "save"
                        size: 20
                        color: calc.autoSave ? Style.primary : Style.onSurfaceVariant
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: calc.saving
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
                    objectName: "baziAutoSave"
                    checked: calc.autoSave
                    Material.accent: Style.primary
                    onClicked: calc._toggleAutoSave(checked)
                }
            }

            Button {
                id: start
                objectName: "baziStart"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: 50
                enabled: !calc.loading
                onClicked: calc.startCalculation()
                background: Rectangle {
                    radius: 25
                    color: start.enabled ? (start.hovered ? Qt.darker(Style.primary, 1.08) : Style.primary)
                                         : Qt.alpha(Style.primary, 0.55)
                }
                contentItem: Item {
                    implicitHeight: 24
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 10
                        BusyIndicator {
                            visible: calc.loading
                            running: visible
                            implicitWidth: 20
                            implicitHeight: 20
                            padding: 0
                            Material.accent: Style.onPrimary
                        }
                        Label {
                            objectName: "baziStartText"
                            text: calc.loading ? L10n.tr3("正在加载...", "正在加載...", "Loading...")
                                                : L10n.tr3("开始排盘", "開始排盤", "Start Calculation")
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
