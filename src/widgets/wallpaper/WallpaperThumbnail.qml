import Lumora
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// One cell of the wallpaper grid: the thumbnail in a rounded card with a soft shadow,
// views and likes on a dark band along its foot.
Item {
    id: cell

    required property int index
    required property string key
    required property real wallpaperId
    required property string thumbnail
    required property string title
    required property real views
    required property real likes

    signal opened(real id, var origin)

    objectName: "wallpaperCell" + index

    SoftShadow {
        target: card
        cornerRadius: 12
        offsetY: 2
        blur: 8
        strength: 0.12
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: Style.surfaceContainer
    }
    Image {
        id: picture
        anchors.fill: parent
        source: cell.thumbnail
        sourceSize.width: width * 2
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 12
        visible: false
    }
    OpacityMask {
        objectName: "wallpaperThumb"
        anchors.fill: parent
        source: picture
        maskSource: mask
        visible: picture.status === Image.Ready
    }
    Spinner {
        anchors.centerIn: parent
        width: 24
        height: 24
        strokeWidth: 3
        visible: picture.status === Image.Loading
    }
    Icon {
        anchors.centerIn: parent
        name: "image_not_supported"
        size: 32
        color: Style.onSurfaceVariant
        visible: picture.status === Image.Error || (picture.status === Image.Null && cell.thumbnail.length === 0)
    }

    // Views and likes on a dark band (its lower corners follow the card's).
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "#B3000000" }
        }
        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 8
            spacing: 4
            Icon { name: "visibility"; size: 14; color: "#FFFFFF" }
            Label { objectName: "wallpaperViews" + cell.index; text: cell.views; color: "#FFFFFF"; font.pixelSize: 12 }
        }
        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            spacing: 4
            Icon { name: "favorite"; size: 14; color: "#FFFFFF" }
            Label { objectName: "wallpaperLikes" + cell.index; text: cell.likes; color: "#FFFFFF"; font.pixelSize: 12 }
        }
    }

    // The whole cell opens the viewer, by click or by keyboard.
    AbstractButton {
        anchors.fill: parent
        focusPolicy: Qt.StrongFocus
        Accessible.name: cell.title
        background: Rectangle {
            radius: 12
            color: "transparent"
            border.width: parent.visualFocus ? 2 : 0
            border.color: Style.primary
        }
        onClicked: {
            const p = cell.mapToItem(null, 0, 0)
            cell.opened(cell.wallpaperId, { x: p.x, y: p.y, width: cell.width, height: cell.height,
                                            thumbnail: cell.thumbnail })
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
