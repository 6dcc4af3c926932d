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
        contentWidth: width
        contentHeight: height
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
        // Inside the flickable, so its drags and scrolling do not swallow clicks and Ctrl + wheel.
        Item {
            width: flick.contentWidth
            height: flick.contentHeight
            WheelHandler {
                acceptedModifiers: Qt.ControlModifier
                onWheel: function(event) {
                    root.setZoom(root.zoom * Math.pow(1.2, event.angleDelta.y / 120))
                }
            }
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

    // Keeps the point in the middle of the page in the middle while the zoom changes
    // (computed from the zoom itself: the content size is not updated yet here).
    property real shownZoom: 1
    onWidthChanged: flick.contentWidth = Math.max(width, width * zoom)
    onHeightChanged: flick.contentHeight = Math.max(height, height * zoom)
    onZoomChanged: {
        const ratio = zoom / shownZoom
        const w = width, h = height
        const cw = Math.max(w, w * zoom), ch = Math.max(h, h * zoom)
        const cx = (flick.contentX + w / 2) * ratio - w / 2
        const cy = (flick.contentY + h / 2) * ratio - h / 2
        shownZoom = zoom
        flick.contentWidth = cw
        flick.contentHeight = ch
        flick.contentX = Math.max(0, Math.min(cw - w, cx))
        flick.contentY = Math.max(0, Math.min(ch - h, cy))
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
