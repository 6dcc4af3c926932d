import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Navigation rail of the home page: the menu pages of the screen registry and a
// collapse toggle. Every entry is reached with Tab and chosen with Enter or Space.
Rectangle {
    id: rail

    objectName: "sideMenu"
    readonly property bool extended: MenuProvider.isExpanded

    implicitWidth: extended ? 208 : 80
    color: Style.dark ? "#2D2D2D" : "#FFFFFF"
    Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
    Behavior on implicitWidth { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Column {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 12
        spacing: 4

        Repeater {
            model: ScreenRegistry.menu
            delegate: ItemDelegate {
                id: destination
                required property int index
                required property var modelData
                readonly property bool selected: MenuProvider.currentIndex === index
                readonly property string label: L10n.tr3(modelData.zh, modelData.zhHant, modelData.en)

                objectName: "menuItem" + index
                width: rail.width
                height: 56
                padding: 0
                focusPolicy: Qt.StrongFocus
                background: Item {}
                onClicked: MenuProvider.setCurrentIndex(index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.name: label

                // Selection indicator: a pill behind the icon (and label when extended),
                // outlined while the keyboard is on it.
                Rectangle {
                    x: rail.extended ? 12 : (parent.width - width) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: rail.extended ? parent.width - 24 : 56
                    height: rail.extended ? 44 : 32
                    radius: height / 2
                    color: destination.selected ? Style.secondaryContainer
                                                : (destination.hovered ? Qt.alpha(Style.onSurface, 0.06) : "transparent")
                    border.width: destination.visualFocus ? 2 : 0
                    border.color: Style.primary
                    Behavior on color { ColorAnimation { duration: 150 } }
                }
                Row {
                    x: rail.extended ? 28 : (parent.width - 24) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Text {
                        width: 24
                        horizontalAlignment: Text.AlignHCenter
                        text: destination.modelData.icon
                        font.pixelSize: 20
                        color: destination.selected ? Style.primary : Style.onSurface
                    }
                    Label {
                        objectName: "menuLabel" + destination.index
                        visible: rail.extended
                        anchors.verticalCenter: parent.verticalCenter
                        width: rail.width - 28 - 24 - 14 - 16
                        elide: Text.ElideRight
                        text: destination.label
                        font.pixelSize: 14
                        font.weight: destination.selected ? Font.DemiBold : Font.Normal
                        color: destination.selected ? Style.primary : Style.onSurface
                    }
                }
                ToolTip.visible: !rail.extended && (hovered || visualFocus)
                ToolTip.text: label
                ToolTip.delay: 500
            }
        }
    }

    // Collapse toggle across the rail's bottom.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 48
        color: "transparent"
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Style.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0.5, 0.5, 0.5, 0.2)
        }
        ToolButton {
            id: toggle
            objectName: "menuToggle"
            anchors.fill: parent
            anchors.topMargin: 1
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.name: rail.extended ? L10n.tr3("收起菜单", "收起菜單", "Collapse menu")
                                           : L10n.tr3("展开菜单", "展開菜單", "Expand menu")
            contentItem: Icon {
                name: rail.extended ? "menu_open" : "menu"
                size: 22
                color: Style.onSurface
            }
            onClicked: MenuProvider.toggleMenu()

            // The keyboard's place, across the bar.
            Rectangle {
                objectName: "menuToggleFocus"
                anchors.fill: parent
                anchors.margins: 4
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: Style.primary
                visible: toggle.visualFocus
            }
        }
    }
}
