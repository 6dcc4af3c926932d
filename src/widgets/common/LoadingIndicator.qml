import Lumora
import QtQuick
import QtQuick.Controls

// A spinner with a message under it, centred and only as tall as needed.
Column {
    id: indicator

    property string message

    spacing: 16
    Spinner {
        objectName: "loadingSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 36
        height: 36
        strokeWidth: 4
        color: Style.primary
        running: indicator.visible
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: indicator.message
        font.pixelSize: Style.bodyMedium
        color: Style.onSurface
    }
}
