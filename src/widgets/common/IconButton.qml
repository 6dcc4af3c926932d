import Lumora
import QtQuick
import QtQuick.Controls

// A flat round button showing one Material icon, with an optional tooltip.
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
    // Enter presses a focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.visible: (hovered || visualFocus) && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
}
