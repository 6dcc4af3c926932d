import Lumora
import QtQuick
import QtQuick.Controls

// One page of the wallpaper viewer: the full picture fitted into the page, zoomed by
// Ctrl + wheel, a pinch or a double click between minZoom and maxZoom times the fitted
// size, and panned while zoomed. A single click is reported as tapped().
Item {
    id: root

    required property int index
    required property string picture
    required property int pictureWidth
    required property int pictureHeight

    // Sets the zoom range.
    property WallpaperViewerPageState viewer
    readonly property real minZoom: viewer ? viewer.minZoom : 0.8
    // The picture's own size once it has loaded; the server's until then.
    readonly property real naturalWidth: image.implicitWidth > 0 ? image.implicitWidth : pictureWidth
    readonly property real naturalHeight: image.implicitHeight > 0 ? image.implicitHeight : pictureHeight
    readonly property real maxZoom: viewer ? viewer.maxZoom(width, height, naturalWidth, naturalHeight) : 2.5
    property real zoom: 1
    readonly property bool zoomed: Math.abs(zoom - 1) > 0.01
    readonly property alias status: image.status

    signal tapped()

    objectName: "wallpaperPicture" + index
    clip: true

    function setZoom(z) {
        zoom = Math.max(minZoom, Math.min(maxZoom, z))
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, width * root.zoom)
        contentHeight: Math.max(height, height * root.zoom)
        interactive: root.zoomed
        boundsBehavior: Flickable.StopAtBounds

        Image {
            id: image
            objectName: "wallpaperFullImage"
            width: flick.width * root.zoom
            height: flick.height * root.zoom
            x: Math.max(0, (flick.width - width) / 2)
            y: Math.max(0, (flick.height - height) / 2)
            source: root.picture
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true
        }
        // Inside the flickable, so its drags do not swallow the clicks.
        Item {
            width: flick.contentWidth
            height: flick.contentHeight
            // A click shows or hides the bars; a double click zooms in, or back to the fitted size.
            TapHandler {
                onTapped: function(eventPoint, button) {
                    if (tapCount === 2) {
                        single.stop()
                        root.setZoom(root.zoomed ? 1 : Math.min(2, root.maxZoom))
                    } else {
                        single.restart()
                    }
                }
            }
        }
    }

    // Keeps the middle of what is shown in the middle while the zoom changes.
    onZoomChanged: {
        flick.contentX = Math.max(0, (flick.contentWidth - flick.width) / 2)
        flick.contentY = Math.max(0, (flick.contentHeight - flick.height) / 2)
    }

    // Bytes received, as a white ring.
    Canvas {
        id: ring
        objectName: "wallpaperProgress"
        anchors.centerIn: parent
        width: 30
        height: 30
        visible: image.status === Image.Loading
        property real progress: image.progress
        onProgressChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 3
            ctx.strokeStyle = "rgba(255,255,255,0.25)"
            ctx.beginPath()
            ctx.arc(15, 15, 12, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = "#FFFFFF"
            ctx.beginPath()
            ctx.arc(15, 15, 12, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.max(0.02, progress))
            ctx.stroke()
        }
    }
    Icon {
        objectName: "wallpaperBroken"
        anchors.centerIn: parent
        name: "broken_image"
        size: 50
        color: "#FFFFFF"
        visible: image.status === Image.Error
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: function(event) {
            root.setZoom(root.zoom * Math.pow(1.2, event.angleDelta.y / 120))
        }
    }
    PinchHandler {
        id: pinch
        target: null
        property real startZoom: 1
        onActiveChanged: if (active) startZoom = root.zoom
        onActiveScaleChanged: if (active) root.setZoom(startZoom * activeScale)
    }
    Timer {
        id: single
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: root.tapped()
    }
}
