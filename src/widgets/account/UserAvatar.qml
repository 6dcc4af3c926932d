import Lumora
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// A round avatar: the image from an address ("http..." from the network, anything
// else a local file) or, when there is none or it fails, the fallback content.
Item {
    id: avatar

    // Cached file first, then the address; "" when neither is set.
    property string source: UserProvider.avatarSource
    property color fill: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    default property alias fallback: fallbackHolder.data
    readonly property bool showsImage: image.status === Image.Ready

    implicitWidth: 28
    implicitHeight: 28

    function imageUrl(value) {
        if (value.length === 0)
            return ""
        if (value.startsWith("http"))
            return value
        if (value.startsWith("file:") || value.startsWith("qrc:"))
            return value
        return "file://" + (value.startsWith("/") ? "" : "/") + value
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatar.fill
        border.color: avatar.borderColor
        border.width: avatar.borderWidth
    }
    Item {
        id: fallbackHolder
        anchors.fill: parent
        visible: !avatar.showsImage
    }
    Image {
        id: image
        anchors.fill: parent
        anchors.margins: avatar.borderWidth
        source: avatar.imageUrl(avatar.source)
        sourceSize.width: width * 2
        sourceSize.height: height * 2
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: image
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: image
        source: image
        maskSource: mask
        visible: avatar.showsImage
    }
}
