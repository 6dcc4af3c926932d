import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A message with one button that dismisses it (the login's error alert).
AppDialog {
    id: dialog
    objectName: "alertDialog"

    // "title" is the dialog's own property; this layout draws it itself.
    header: null
    property string message
    property string buttonText

    width: 400

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 22
            font.weight: Font.Medium
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: dialog.message
            font.pixelSize: 14
            color: Style.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "alertClose"
            Layout.alignment: Qt.AlignRight
            flat: true
            font.pixelSize: 14
            text: dialog.buttonText
            Material.foreground: Style.primary
            onClicked: dialog.finish(true)
        }
    }
}
