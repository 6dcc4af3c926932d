import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A yes/no question: cancel answers false, confirm true; closed any other way, the
// caller reads no answer as false.
AppDialog {
    id: dialog
    objectName: "confirmDialog"

    property string content
    property string confirmText
    property string cancelText

    width: 380
    header: null

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "confirmContent"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: dialog.content
            font.pixelSize: 14
            color: Style.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "confirmCancel"
                flat: true
                text: dialog.cancelText
                Material.foreground: Style.onSurfaceVariant
                onClicked: dialog.finish(false)
            }
            Button {
                objectName: "confirmOk"
                flat: true
                text: dialog.confirmText
                Material.foreground: Style.primary
                onClicked: dialog.finish(true)
            }
        }
    }
}
