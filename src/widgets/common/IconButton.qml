import Lumora
import QtQuick
import QtQuick.Controls

// A flat round button showing one Material icon, with an optional tooltip. Its hover,
// press and keyboard-focus tints come from the icon's colour, so they show on any bar.
ToolButton {
    id: button

    property string iconName
    property int iconSize: 18
    property color iconColor: Style.onSurface
    property string tip

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    contentItem: Icon {
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
    }
    background: Rectangle {
        readonly property real side: Math.min(button.width, button.height)
        x: (button.width - side) / 2
        y: (button.height - side) / 2
        width: side
        height: side
        radius: side / 2
        color: Qt.alpha(button.iconColor, button.down ? 0.24 : button.visualFocus ? 0.16 : button.hovered ? 0.1 : 0)
        border.width: button.visualFocus ? 2 : 0
        border.color: button.iconColor
    }
    // Enter presses a focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.visible: (hovered || visualFocus) && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
}
