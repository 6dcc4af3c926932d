import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One video of the grid: cover with a play sign and the duration, title, category and
// the view and like counts.
Rectangle {
    id: card

    required property string title
    required property string thumbnail
    required property string durationText
    required property string categoryName
    required property var views
    required property var likes

    signal clicked()

    radius: 8
    color: Style.surface
    border.width: Style.dark ? 1 : 0
    border.color: Style.outlineVariant
    clip: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: width / 0.75
            Layout.maximumHeight: card.height - 64

            Image {
                id: cover
                objectName: "videoCardCover"
                anchors.fill: parent
                source: card.thumbnail
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                clip: true
            }
            Rectangle {
                anchors.fill: parent
                visible: cover.status !== Image.Ready
                color: "#BDBDBD"
                Spinner {
                    anchors.centerIn: parent
                    visible: cover.status === Image.Loading
                    width: 24
                    height: 24
                    strokeWidth: 3
                }
                Icon {
                    anchors.centerIn: parent
                    visible: cover.status === Image.Error || cover.status === Image.Null
                    name: "broken_image"
                    size: 28
                    color: "#616161"
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 44
                height: 44
                radius: 22
                color: Qt.rgba(0, 0, 0, 0.45)
                Icon {
                    anchors.centerIn: parent
                    name: "play_arrow"
                    size: 30
                    color: "white"
                }
            }
            Rectangle {
                objectName: "videoDurationBadge"
                visible: card.durationText.length > 0
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                width: durationLabel.implicitWidth + 8
                height: durationLabel.implicitHeight + 4
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.7)
                Label {
                    id: durationLabel
                    anchors.centerIn: parent
                    text: card.durationText
                    font.pixelSize: 12
                    color: "white"
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 8
            spacing: 4
            Label {
                objectName: "videoCardTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Style.onSurface
            }
            Label {
                objectName: "videoCardCategory"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: card.categoryName.length > 0
                text: card.categoryName
                font.pixelSize: 12
                elide: Text.ElideRight
                color: Style.onSurfaceVariant
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                spacing: 4
                Icon { name: "visibility"; size: 14; color: "#9E9E9E" }
                Label { text: card.views; font.pixelSize: 12; color: "#9E9E9E" }
                Item { implicitWidth: 8 }
                Icon { name: "favorite"; size: 14; color: "#9E9E9E" }
                Label { objectName: "videoCardLikes"; text: card.likes; font.pixelSize: 12; color: "#9E9E9E" }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
