import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A spinner with a message under it, centred and only as tall as needed.
Column {
    id: indicator

    property string message

    spacing: 16
    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 36
        height: 36
        padding: 0
        running: indicator.visible
        Material.accent: Style.primary
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: indicator.message
        font.pixelSize: Style.bodyMedium
        color: Style.onSurface
    }
}
