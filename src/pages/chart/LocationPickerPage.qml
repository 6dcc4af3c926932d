import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// The route "/location-picker": country, province or state, city, then a
// confirmation that closes the page with the chosen names. Decisions live in
// LocationPickerPageState.
Page {
    id: page
    objectName: "locationPickerPage"

    // The birthplace the form shows now; it does not preselect anything.
    property var argument

    readonly property bool confirmStep: picker.step === LocationPickerPageState.ConfirmStep
    readonly property color cardColor: Style.dark ? "#2D2D2D" : "#FFFFFF"
    // Row picked with the arrow keys while typing in the search field; -1 for none.
    property int keyRow: -1
    onKeyRowChanged: if (keyRow >= 0) list.positionViewAtIndex(keyRow, ListView.Contain)

    function confirm() {
        AppNavigator.popWithResult(picker.selection())
    }
    function back() {
        if (picker.step === LocationPickerPageState.CountryStep)
            AppNavigator.pop()
        else
            picker.goBack()
    }
    // A new list (a step, or the first load): fade it in and type into its search.
    function stepShown() {
        page.keyRow = -1
        stepFade.restart()
        Qt.callLater(page.focusSearch)
    }
    function focusSearch() {
        if (!page.confirmStep && !picker.loading)
            searchBox.focusInput()
    }

    LocationPickerPageState {
        id: picker
    }

    Connections {
        target: picker
        function onStepChanged() { page.stepShown() }
        function onLoadingChanged() { page.stepShown() }
        function onSearchChanged() {
            page.keyRow = -1
        }
    }

    Component.onCompleted: picker.load()

    Shortcut {
        sequence: "Esc"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.back()
    }

    background: Rectangle {
        color: Style.pageBackground
    }

    header: Rectangle {
        implicitHeight: 56
        color: Style.appBar

        // The dark bar is close to the page's colour: a hairline keeps them apart.
        Rectangle {
            visible: Style.dark
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Qt.alpha(Style.outlineVariant, 0.25)
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 0

            IconButton {
                objectName: "locationBack"
                implicitWidth: 40
                implicitHeight: 40
                iconName: "arrow_back"
                iconSize: 22
                iconColor: Style.appBarForeground
                tip: L10n.tr3("返回", "返回", "Go Back")
                onClicked: page.back()
            }
            Label {
                objectName: "locationTitle"
                Layout.leftMargin: 12
                Layout.fillWidth: true
                text: picker.pageTitle
                elide: Text.ElideRight
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Style.appBarForeground
            }
            ToolButton {
                objectName: "locationSave"
                visible: page.confirmStep && !picker.loading
                text: picker.saveText
                font.pixelSize: 15
                font.weight: Font.Medium
                Material.foreground: Style.appBarForeground
                onClicked: page.confirm()
            }
        }
    }

    BusyIndicator {
        objectName: "locationLoading"
        anchors.centerIn: parent
        visible: picker.loading
        running: visible
        width: 48
        height: 48
        Material.accent: Style.primary
    }

    ColumnLayout {
        id: body
        visible: !picker.loading
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 720)
        spacing: 12

        NumberAnimation {
            id: stepFade
            target: body
            property: "opacity"
            from: 0.3
            to: 1
            duration: 160
            easing.type: Easing.OutCubic
        }

        // What is chosen so far.
        Rectangle {
            objectName: "locationSummaryStrip"
            visible: picker.showSummary
            Layout.fillWidth: true
            implicitHeight: Math.max(48, summaryRow.implicitHeight + 16)
            radius: 12
            color: Qt.alpha(Style.primaryContainer, Style.dark ? 0.55 : 0.7)

            RowLayout {
                id: summaryRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 8
                spacing: 10

                Icon {
                    name: "location_on"
                    size: 20
                    color: Style.primary
                }
                Label {
                    objectName: "locationSummary"
                    Layout.fillWidth: true
                    text: picker.summaryText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Style.onPrimaryContainer
                }
                Button {
                    objectName: "locationSummaryConfirm"
                    visible: page.confirmStep
                    flat: true
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 34
                    text: picker.confirmText
                    font.pixelSize: 14
                    Material.foreground: Style.primary
                    onClicked: page.confirm()
                }
            }
        }

        Label {
            objectName: "locationStepTitle"
            Layout.topMargin: 4
            text: picker.stepTitle
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Style.onSurface
        }

        // ---- list steps ----------------------------------------------------------

        SearchField {
            id: searchBox
            visible: !page.confirmStep
            Layout.fillWidth: true
            inputName: "locationSearch"
            clearName: "locationSearchClear"
            placeholder: picker.searchHint
            text: picker.searchText
            onEdited: value => picker.searchText = value
            onCleared: picker.searchText = ""
            onDownPressed: page.keyRow = Math.min(page.keyRow + 1, list.count - 1)
            onUpPressed: page.keyRow = Math.max(page.keyRow - 1, -1)
            onAccepted: {
                if (page.keyRow >= 0)
                    picker.choose(page.keyRow)
                else
                    picker.chooseOnlyMatch()
            }
        }

        Label {
            objectName: "locationCount"
            visible: !page.confirmStep && picker.searchText.length > 0
            Layout.leftMargin: 16
            text: picker.countText
            font.pixelSize: 13
            color: Style.onSurfaceVariant
        }

        Item {
            visible: !page.confirmStep
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                anchors.fill: listCard
                radius: listCard.radius
                color: listCard.color
                layer.enabled: true
                layer.effect: ElevationEffect {
                    elevation: 1
                }
            }
            // As tall as its rows, so a short list does not leave an empty sheet.
            Rectangle {
                id: listCard
                width: parent.width
                height: Math.min(parent.height, list.count === 0 ? 240
                                 : list.contentHeight + list.topMargin + list.bottomMargin)
                radius: 12
                color: page.cardColor

                ListView {
                    id: list
                    objectName: "locationList"
                    anchors.fill: parent
                    topMargin: 6
                    bottomMargin: 6
                    clip: true
                    model: picker.items
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property string name
                        required property string code

                        objectName: "locationRow_" + code
                        width: ListView.view.width
                        height: 52
                        leftPadding: 20
                        rightPadding: 14
                        focusPolicy: Qt.NoFocus
                        onClicked: picker.choose(row.index)

                        background: Rectangle {
                            color: row.pressed ? Qt.alpha(Style.primary, 0.14)
                                   : row.index === page.keyRow ? Qt.alpha(Style.primary, 0.10)
                                   : row.hovered ? Qt.alpha(Style.onSurface, 0.05) : "transparent"
                            Rectangle {
                                visible: row.index > 0
                                anchors.top: parent.top
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 20
                                anchors.rightMargin: 20
                                height: 1
                                color: Qt.alpha(Style.outlineVariant, Style.dark ? 0.25 : 0.6)
                            }
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: Style.onSurface
                            }
                            Icon {
                                name: "chevron_right"
                                size: 22
                                color: Style.onSurfaceVariant
                            }
                        }
                    }
                }

                Column {
                    anchors.centerIn: parent
                    visible: list.count === 0
                    spacing: 10
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: picker.searchText.length > 0 ? "search_off" : "location_off"
                        size: 40
                        color: Qt.alpha(Style.onSurfaceVariant, 0.6)
                    }
                    Label {
                        objectName: "locationEmpty"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: picker.emptyText
                        font.pixelSize: 15
                        color: Style.onSurfaceVariant
                    }
                }
            }
        }

        // ---- confirmation --------------------------------------------------------

        LocationConfirmCard {
            visible: page.confirmStep
            Layout.fillWidth: true
            color: page.cardColor
            pickerState: picker
        }

        Button {
            id: confirmButton
            objectName: "locationConfirm"
            visible: page.confirmStep
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 50
            topInset: 0
            bottomInset: 0
            text: picker.confirmText
            font.pixelSize: 16
            font.weight: Font.Medium
            onClicked: page.confirm()
            background: Rectangle {
                radius: 25
                color: confirmButton.pressed ? Qt.darker(Style.primary, 1.15)
                       : confirmButton.hovered ? Qt.lighter(Style.primary, 1.08) : Style.primary
                layer.enabled: true
                layer.effect: ElevationEffect {
                    elevation: confirmButton.hovered ? 3 : 2
                }
            }
            contentItem: Label {
                text: confirmButton.text
                font: confirmButton.font
                color: Style.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Item {
            visible: page.confirmStep
            Layout.fillHeight: true
        }
    }
}
