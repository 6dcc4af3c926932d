import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia

// The route "/video-feed": black, full screen, one video a screen, paged by the wheel,
// Page Up / Down, the arrow keys or a drag. Double click likes with a heart.
Page {
    id: page
    objectName: "videoFeedPage"

    // {"video": the starting video, "categoryId": id or null}.
    property var argument

    background: Rectangle { color: "black" }

    VerticalVideoFeedPageState {
        id: feed
        argument: page.argument
        window: page.Window.window
    }
    Component.onCompleted: feed.start()

    Shortcut { sequences: ["Esc", "Alt+Left", StandardKey.Back]; onActivated: feed.back() }
    Shortcut { sequences: ["PgDown", "Down"]; onActivated: pager.step(1) }
    Shortcut { sequences: ["PgUp", "Up"]; onActivated: pager.step(-1) }

    // The shared indicator's look, in white on the black page.
    component WhiteLoading: Column {
        spacing: 16
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 36
            color: "white"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.tr3("视频加载中...", "影片加載中...", "Loading video...")
            font.pixelSize: Style.bodyMedium
            color: "white"
        }
    }

    WhiteLoading {
        objectName: "videoFeedLoading"
        anchors.centerIn: parent
        visible: feed.loading && feed.videoCount < 2
    }

    ListView {
        id: pager
        objectName: "videoFeedPager"
        anchors.fill: parent
        visible: !(feed.loading && feed.videoCount < 2)
        orientation: ListView.Vertical
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: height
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        clip: true
        model: feed.videos
        // Keys reach the pager also when no shortcut sees them (Up and Down are its own).
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                step(event.key === Qt.Key_PageDown ? 1 : -1)
                event.accepted = true
            }
        }

        function step(by) {
            const next = Math.max(0, Math.min(count - 1, currentIndex + by))
            if (next !== currentIndex)
                currentIndex = next
        }
        onCurrentIndexChanged: feed.pageChanged(currentIndex)

        // One notch of the wheel is one video.
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            property real pending: 0
            onWheel: (event) => {
                pending += event.angleDelta.y
                if (Math.abs(pending) >= 120) {
                    pager.step(pending > 0 ? -1 : 1)
                    pending = 0
                }
            }
        }

        footer: Item {
            width: pager.width
            height: feed.loadingMore ? 80 : 0
            Spinner {
                anchors.centerIn: parent
                visible: feed.loadingMore
                width: 32
                height: 32
                color: "white"
            }
        }

        delegate: Item {
            id: slide
            required property int index
            required property string title
            required property string description
            required property var likes
            required property var views
            required property bool liked
            required property var source
            readonly property bool current: ListView.isCurrentItem
            readonly property bool hasPlayer: source !== undefined && source !== null && source.toString().length > 0

            objectName: "videoFeedSlide" + index
            width: pager.width
            height: pager.height

            Loader {
                id: playerLoader
                anchors.fill: parent
                active: slide.hasPlayer
                sourceComponent: Item {
                    objectName: "videoFeedPlayer"
                    MediaPlayer {
                        id: player
                        source: slide.source
                        loops: MediaPlayer.Infinite
                        videoOutput: output
                        audioOutput: AudioOutput {}
                        onErrorOccurred: (error, errorString) => feed.playerFailed(slide.index, errorString)
                        Component.onCompleted: if (slide.current) play()
                    }
                    Connections {
                        target: slide
                        function onCurrentChanged() { slide.current ? player.play() : player.pause() }
                    }
                    VideoOutput {
                        id: output
                        anchors.fill: parent
                    }
                    VideoControls {
                        anchors.fill: parent
                        anchors.bottomMargin: 8
                        player: player
                        playedColor: "#F44336"
                        bufferedColor: "#757575"
                        trackColor: "#424242"
                        bufferedShare: slide.source.toString().startsWith("file:") ? 1 : player.bufferProgress
                        fullScreenButton: true
                        fullScreen: page.Window.window ? page.Window.window.visibility === Window.FullScreen : false
                        onFullScreenRequested: feed.toggleFullScreen()
                    }
                }
            }
            WhiteLoading {
                anchors.centerIn: parent
                visible: !slide.hasPlayer
            }

            TapHandler {
                onDoubleTapped: (eventPoint) => feed.doubleTap(slide.index, eventPoint.position)
            }

            // The double-click heart.
            Icon {
                id: heart
                objectName: "videoFeedHeart"
                property real v: 0
                visible: feed.heartShown && slide.current
                x: feed.heartPosition.x - 50
                y: feed.heartPosition.y - 50
                name: "favorite"
                size: 100
                color: "#F44336"
                scale: v
                opacity: v <= 0.8 ? v : 2 - 2 * v
                NumberAnimation {
                    id: heartGrowth
                    target: heart
                    property: "v"
                    from: 0
                    to: 1
                    duration: 700
                }
                // Each double click starts the heart again.
                Connections {
                    target: feed
                    function onHeartChanged() {
                        if (feed.heartShown && slide.current)
                            heartGrowth.restart()
                    }
                }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: actions.left
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.bottomMargin: 80
                spacing: 6
                Label {
                    objectName: "videoFeedTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: slide.title
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.6)
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: slide.description.length > 0
                    text: slide.description
                    color: "white"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            Column {
                id: actions
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 16
                anchors.bottomMargin: 100
                spacing: 4
                RoundButton {
                    objectName: "videoFeedLike"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                    padding: 0
                    flat: true
                    background: Rectangle { radius: 20; color: Qt.rgba(0, 0, 0, 0.4) }
                    contentItem: Icon { name: "favorite"; size: 28; color: slide.liked ? "#F44336" : "white" }
                    onClicked: feed.like(slide.index)
                }
                Label {
                    objectName: "videoFeedLikes"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: slide.likes
                    color: "white"
                    font.pixelSize: 12
                }
                Item { width: 1; height: 16 }
                RoundButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                    padding: 0
                    flat: true
                    background: Rectangle { radius: 20; color: Qt.rgba(0, 0, 0, 0.4) }
                    contentItem: Icon { name: "comment"; size: 26; color: "white" }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: slide.views
                    color: "white"
                    font.pixelSize: 12
                }
            }
        }
    }

    RoundButton {
        objectName: "videoFeedBack"
        x: 16
        y: 40
        width: 40
        height: 40
        padding: 0
        flat: true
        background: Rectangle { radius: 20; color: Qt.rgba(0, 0, 0, 0.4) }
        contentItem: Icon { name: "arrow_back"; size: 22; color: "white" }
        onClicked: feed.back()
    }
}
