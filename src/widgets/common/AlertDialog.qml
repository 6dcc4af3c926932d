import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A message with a button that dismisses it (answer true) and, when actionText is
// set, a second one that answers "action" (e.g. refresh the credits and retry).
AppDialog {
    id: dialog
    objectName: "alertDialog"

    // "title" is the dialog's own property; this layout draws it itself.
    header: null
    property string message
    property string buttonText
    property string actionText

    width: 400

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 22
            font.weight: Font.Medium
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "alertMessage"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.message
            font.pixelSize: 14
            color: Style.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "alertClose"
                flat: true
                font.pixelSize: 14
                text: dialog.buttonText
                Material.foreground: Style.primary
                onClicked: dialog.finish(true)
            }
            Button {
                objectName: "alertAction"
                visible: dialog.actionText.length > 0
                font.pixelSize: 14
                text: dialog.actionText
                Material.background: Style.primary
                Material.foreground: Style.onPrimary
                onClicked: dialog.finish("action")
            }
        }
    }
}
