import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks before logging out: answers true for the filled button, false for cancel.
AppDialog {
    id: dialog
    objectName: "logoutConfirmDialog"

    // "title" is the dialog's own property; this layout draws it itself.
    header: null
    property string message
    property string cancelText
    property string confirmText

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
                objectName: "logoutCancel"
                flat: true
                font.pixelSize: 14
                text: dialog.cancelText
                Material.foreground: Style.primary
                onClicked: dialog.finish(false)
            }
            Button {
                objectName: "logoutConfirm"
                font.pixelSize: 14
                text: dialog.confirmText
                Material.background: Style.primary
                Material.foreground: Style.onPrimary
                onClicked: dialog.finish(true)
            }
        }
    }
}
