import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Navigation rail of the home page: four destinations and a collapse toggle.
Rectangle {
    id: rail

    objectName: "sideMenu"
    readonly property bool extended: MenuProvider.isExpanded
    // {icon, label} per page, in menu order (the home page owns the list).
    required property var destinations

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
            model: rail.destinations
            delegate: ItemDelegate {
                id: destination
                required property int index
                required property var modelData
                readonly property bool selected: MenuProvider.currentIndex === index

                objectName: "menuItem" + index
                width: rail.width
                height: 56
                padding: 0
                background: Item {}
                onClicked: MenuProvider.setCurrentIndex(index)

                // Selection indicator: a pill behind the icon (and label when extended).
                Rectangle {
                    x: rail.extended ? 12 : (parent.width - width) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: rail.extended ? parent.width - 24 : 56
                    height: rail.extended ? 44 : 32
                    radius: height / 2
                    color: destination.selected ? Style.secondaryContainer
                                                : (destination.hovered ? Qt.alpha(Style.onSurface, 0.06) : "transparent")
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
                        visible: rail.extended
                        anchors.verticalCenter: parent.verticalCenter
                        width: rail.width - 28 - 24 - 14 - 16
                        elide: Text.ElideRight
                        text: destination.modelData.label
                        font.pixelSize: 14
                        font.weight: destination.selected ? Font.DemiBold : Font.Normal
                        color: destination.selected ? Style.primary : Style.onSurface
                    }
                }
                ToolTip.visible: !rail.extended && hovered
                ToolTip.text: modelData.label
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
            objectName: "menuToggle"
            anchors.fill: parent
            anchors.topMargin: 1
            contentItem: Icon {
                name: rail.extended ? "menu_open" : "menu"
                size: 22
                color: Style.onSurface
            }
            onClicked: MenuProvider.toggleMenu()
        }
    }
}
