import Lumora
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// A round avatar: the image from an address ("http..." from the network, when the
// avatar cache would fetch it too; anything else a local file) or, when there is
// none, it is refused or it fails, the fallback content.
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
        objectName: "avatarImage"
        source: AvatarAddress.imageUrl(avatar.source)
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
