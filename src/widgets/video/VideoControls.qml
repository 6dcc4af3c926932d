import Lumora
import QtQuick
import QtQuick.Controls
import QtMultimedia

// On-screen controls of a video: play / pause, the seek bar with its buffered part,
// the time and, when asked, the volume and a full-screen button. Shown while the
// pointer moves over the video or the video is paused.
Item {
    id: controls

    required property MediaPlayer player
    property AudioOutput audio: null
    property color playedColor: Style.primary
    property color bufferedColor: "#9E9E9E"
    property color trackColor: "#E0E0E0"
    // Share of the video already at hand (a file: all of it).
    property real bufferedShare: player.bufferProgress
    property bool fullScreenButton: false
    property bool fullScreen: false
    // Hidden until the pointer moves over the video.
    property bool hideUntilHover: true

    signal fullScreenRequested()

    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState
    readonly property bool shown: !hideUntilHover || !playing || hover.hovered || recentlyMoved.running

    function timeText(ms) {
        const s = Math.max(0, Math.floor(ms / 1000))
        const m = Math.floor(s / 60)
        return (m < 10 ? "0" + m : m) + ":" + (s % 60 < 10 ? "0" : "") + (s % 60)
    }

    HoverHandler {
        id: hover
        onPointChanged: recentlyMoved.restart()
    }
    Timer { id: recentlyMoved; interval: 2500 }

    Rectangle {
        objectName: "videoControlsBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 56
        opacity: controls.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
        }

        // Seek bar: background, buffered part, played part and handle.
        Item {
            id: seek
            objectName: "videoSeekBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            height: 16
            readonly property real played: controls.player.duration > 0
                                            ? Math.min(1, controls.player.position / controls.player.duration) : 0
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: controls.trackColor
            }
            Rectangle {
                objectName: "videoBufferedPart"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * Math.max(seek.played, Math.min(1, controls.bufferedShare))
                height: 4
                radius: 2
                color: controls.bufferedColor
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * seek.played
                height: 4
                radius: 2
                color: controls.playedColor
            }
            Rectangle {
                x: parent.width * seek.played - width / 2
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                radius: 6
                color: controls.playedColor
            }
            MouseArea {
                anchors.fill: parent
                enabled: controls.player.seekable
                function seekTo(x) {
                    controls.player.position = Math.max(0, Math.min(1, x / width)) * controls.player.duration
                }
                onPressed: (mouse) => seekTo(mouse.x)
                onPositionChanged: (mouse) => { if (pressed) seekTo(mouse.x) }
            }
        }

        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 4
            anchors.bottomMargin: 2
            spacing: 4
            IconButton {
                objectName: "videoPlayPause"
                iconName: controls.playing ? "pause" : "play_arrow"
                iconSize: 24
                iconColor: "white"
                onClicked: controls.playing ? controls.player.pause() : controls.player.play()
            }
            Label {
                objectName: "videoTime"
                anchors.verticalCenter: parent.verticalCenter
                text: controls.timeText(controls.player.position) + " / " + controls.timeText(controls.player.duration)
                color: "white"
                font.pixelSize: 12
            }
        }
        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 4
            anchors.bottomMargin: 2
            spacing: 4
            IconButton {
                objectName: "videoMute"
                visible: controls.audio !== null
                iconName: controls.audio && (controls.audio.muted || controls.audio.volume === 0) ? "volume_off" : "volume_up"
                iconSize: 22
                iconColor: "white"
                onClicked: controls.audio.muted = !controls.audio.muted
            }
            Slider {
                objectName: "videoVolume"
                visible: controls.audio !== null
                anchors.verticalCenter: parent.verticalCenter
                width: 90
                from: 0
                to: 1
                value: controls.audio ? controls.audio.volume : 0
                onMoved: { controls.audio.volume = value; controls.audio.muted = false }
            }
            IconButton {
                objectName: "videoControlsFullScreen"
                visible: controls.fullScreenButton
                iconName: controls.fullScreen ? "fullscreen_exit" : "fullscreen"
                iconSize: 24
                iconColor: "white"
                onClicked: controls.fullScreenRequested()
            }
        }
    }
}
