import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// Shown when the server no longer accepts the session; cannot be dismissed.
AppDialog {
    id: dialog
    objectName: "sessionExpiredDialog"

    property string message

    width: 360
    dismissible: false

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        font.pixelSize: 14
    }
    footer: DialogButtonBox {
        Button {
            objectName: "sessionExpiredLogin"
            text: dialog.buttonText
            flat: true
            onClicked: dialog.finish(true)
        }
    }
    property string buttonText
}
