import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia

// The route "/video-player": one video with its title, a like button and the
// window's full screen (button, double click, F11; Escape leaves it first).
Page {
    id: page
    objectName: "videoPlayerPage"

    // The VideoContent as a map.
    property var argument

    readonly property alias mediaPlayer: player
    // Where playback is, in ms (read by the automation).
    readonly property int playbackPosition: player.position

    // The player could not play what it was given (shown in the controls).
    property bool playbackFailed: false

    background: Rectangle { color: playerState.fullScreen ? "black" : Style.pageBackground }

    VideoPlayerPageState {
        id: playerState
        argument: page.argument
        window: page.Window.window
        onSourceChanged: page.playbackFailed = false
        onLoadingChanged: {
            if (loading || !hasPlayer)
                return
            if (player.error !== MediaPlayer.NoError)
                page.playbackFailed = true
            else
                player.play()
        }
    }
    Component.onCompleted: playerState.start()

    Shortcut { sequences: ["Esc", "Alt+Left", StandardKey.Back]; onActivated: playerState.back() }
    Shortcut { sequence: "F11"; onActivated: playerState.toggleFullScreen() }
    Shortcut {
        sequence: "Space"
        enabled: !playerState.loading && playerState.hasPlayer
        onActivated: player.playbackState === MediaPlayer.PlayingState ? player.pause() : player.play()
    }

    header: ToolBar {
        objectName: "videoPlayerBar"
        visible: !playerState.fullScreen
        height: visible ? implicitHeight : 0
        Material.background: Style.appBar
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            IconButton {
                objectName: "videoPlayerBack"
                iconName: "arrow_back"
                iconSize: 22
                iconColor: "white"
                tip: L10n.tr3("返回", "返回", "Go Back")
                onClicked: playerState.back()
            }
            Label {
                objectName: "videoPlayerTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: playerState.title
                font.pixelSize: 18
                elide: Text.ElideRight
                color: "white"
            }
            IconButton {
                objectName: "videoPlayerLike"
                iconName: "favorite"
                iconSize: 22
                iconColor: playerState.liked ? "#F44336" : "white"
                tip: L10n.tr3("点赞", "點讚", "Like")
                onClicked: playerState.like()
            }
            IconButton {
                objectName: "videoPlayerFullScreen"
                iconName: playerState.fullScreen ? "fullscreen_exit" : "fullscreen"
                iconSize: 22
                iconColor: "white"
                tip: playerState.fullScreen ? L10n.tr3("退出全屏", "退出全螢幕", "Exit Fullscreen")
                                      : L10n.tr3("进入全屏", "進入全螢幕", "Enter Fullscreen")
                onClicked: playerState.toggleFullScreen()
            }
        }
    }

    MediaPlayer {
        id: player
        objectName: "videoPlayer"
        source: playerState.source
        videoOutput: output
        audioOutput: AudioOutput { id: audio }
        onErrorOccurred: (error, errorString) => {
            // The network player's failure is replaced by the file's when that comes.
            if (!playerState.loading)
                page.playbackFailed = true
        }
    }

    // The error view of the page and of the controls.
    component ErrorView: ColumnLayout {
        property string message
        spacing: 0
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 36
            color: "#F44336"
        }
        Label {
            objectName: "videoErrorText"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.maximumWidth: page.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: message
            color: "#F44336"
        }
        Button {
            objectName: "videoRetry"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: L10n.tr3("重试", "重試", "Retry")
            onClicked: playerState.retry()
        }
    }

    Item {
        id: body
        anchors.fill: parent

        TapHandler {
            onDoubleTapped: playerState.toggleFullScreen()
        }

        Rectangle {
            id: box
            objectName: "videoBox"
            // 16:9 until a player exists, then square, always inside the body.
            readonly property real ratio: playerState.hasPlayer ? 1 : 16 / 9
            anchors.centerIn: parent
            width: Math.min(body.width, body.height * ratio)
            height: width / ratio
            color: "black"

            LoadingIndicator {
                objectName: "videoLoading"
                anchors.centerIn: parent
                visible: playerState.loading || (!playerState.hasError && !page.playbackFailed
                                           && player.mediaStatus === MediaPlayer.LoadingMedia)
                message: L10n.tr3("视频加载中...", "影片加載中...", "Loading video...")
            }
            ErrorView {
                objectName: "videoPageError"
                anchors.centerIn: parent
                visible: !playerState.loading && playerState.hasError
                message: playerState.errorText.length > 0 ? playerState.errorText
                                                    : L10n.tr3("视频播放错误", "影片播放錯誤", "Error playing video")
            }
            VideoOutput {
                id: output
                objectName: "videoOutput"
                anchors.fill: parent
                visible: !playerState.loading && !playerState.hasError
            }
            ErrorView {
                objectName: "videoPlaybackError"
                anchors.centerIn: parent
                visible: !playerState.loading && !playerState.hasError && page.playbackFailed
                message: L10n.tr3("视频播放错误", "影片播放錯誤", "Error playing video")
            }
            VideoControls {
                objectName: "videoControls"
                anchors.fill: parent
                visible: !playerState.loading && !playerState.hasError && !page.playbackFailed
                player: player
                audio: audio
                bufferedShare: playerState.fromFile ? 1 : player.bufferProgress
            }
        }

        // In full screen the bar is gone: a small way out.
        RoundButton {
            objectName: "videoExitFullScreen"
            visible: playerState.fullScreen
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 40
            height: 40
            padding: 0
            flat: true
            background: Rectangle { radius: 20; color: Qt.rgba(0, 0, 0, 0.5) }
            contentItem: Icon { name: "fullscreen_exit"; size: 22; color: "white" }
            onClicked: playerState.toggleFullScreen()
        }
    }
}
