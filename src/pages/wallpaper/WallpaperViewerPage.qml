import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The route "/wallpaper-viewer": the grid's wallpapers one per page on black, paged
// sideways by drag, wheel or arrow keys, with a title bar, download and like buttons
// that a click shows and hides, and its own floating messages.
Page {
    id: page
    objectName: "wallpaperViewerPage"

    // {"list": the grid's WallpaperList, "index", "origin": the tapped cell on the window}.
    property var argument

    background: Rectangle { color: "#000000" }
    focus: true

    WallpaperViewerPageState {
        id: viewerState
        argument: page.argument
    }

    function step(delta) {
        if (gallery.count === 0)
            return
        const next = Math.max(0, Math.min(gallery.count - 1, gallery.currentIndex + delta))
        if (next !== gallery.currentIndex)
            gallery.currentIndex = next
    }

    // The download dialog holds the page until the download has ended.
    Shortcut {
        sequences: ["Esc", "Alt+Left", StandardKey.Back]
        enabled: !viewerState.downloading
        onActivated: AppNavigator.pop()
    }
    // The keys come here, not to the grid left below in the stack.
    StackView.onActivated: forceActiveFocus()
    Component.onCompleted: forceActiveFocus()
    Keys.onLeftPressed: if (!viewerState.downloading) page.step(-1)
    Keys.onRightPressed: if (!viewerState.downloading) page.step(1)

    ListView {
        id: gallery
        objectName: "wallpaperGallery"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.DragAndOvershootBounds
        // Builds the neighbours too, so their pictures load before they are shown.
        cacheBuffer: Math.max(1, width)
        interactive: !(currentItem && currentItem.zoomed)
        model: viewerState.wallpapers ? viewerState.wallpapers.model : null
        // Pages reported to the state only once the start page is in place.
        property bool positioned: false
        onCurrentIndexChanged: if (positioned) viewerState.onPageChanged(currentIndex)
        onCountChanged: if (!positioned && count > viewerState.currentIndex) positionAt(viewerState.currentIndex)
        Component.onCompleted: if (count > viewerState.currentIndex) positionAt(viewerState.currentIndex)

        function positionAt(i) {
            currentIndex = i
            positionViewAtIndex(i, ListView.Beginning)
            positioned = true
        }

        delegate: ZoomablePicture {
            width: gallery.width
            height: gallery.height
            viewer: viewerState
            onTapped: viewerState.toggleInfoVisibility()
        }

        // A plain wheel pages; with Ctrl it zooms the picture.
        WheelHandler {
            acceptedModifiers: Qt.NoModifier
            property real pending: 0
            onWheel: function(event) {
                pending += Math.abs(event.angleDelta.y) > Math.abs(event.angleDelta.x) ? event.angleDelta.y
                                                                                       : event.angleDelta.x
                if (Math.abs(pending) >= 120) {
                    page.step(pending > 0 ? -1 : 1)
                    pending = 0
                }
            }
        }
    }

    // Opening: the tapped thumbnail grows from its cell to the picture's place.
    Image {
        id: hero
        objectName: "wallpaperOpening"
        readonly property var origin: page.argument && page.argument.origin ? page.argument.origin : null
        visible: false
        source: origin ? origin.thumbnail : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        z: 1
        ParallelAnimation {
            id: grow
            NumberAnimation { target: hero; property: "x"; to: 0; duration: 280; easing.type: Easing.OutCubic }
            NumberAnimation { target: hero; property: "y"; to: 0; duration: 280; easing.type: Easing.OutCubic }
            NumberAnimation { target: hero; property: "width"; to: page.width; duration: 280; easing.type: Easing.OutCubic }
            NumberAnimation { target: hero; property: "height"; to: page.height; duration: 280; easing.type: Easing.OutCubic }
            NumberAnimation { target: hero; property: "opacity"; from: 1; to: 0; duration: 280; easing.type: Easing.InQuad }
            NumberAnimation { target: gallery; property: "opacity"; from: 0; to: 1; duration: 280 }
            onFinished: hero.visible = false
        }
        Component.onCompleted: {
            if (!origin)
                return
            const p = page.mapFromItem(null, origin.x, origin.y)
            x = p.x
            y = p.y
            width = origin.width
            height = origin.height
            visible = true
            grow.start()
        }
    }

    // Title bar over the picture.
    Rectangle {
        objectName: "wallpaperTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        gradient: Gradient {
            GradientStop { position: 0; color: "#99000000" }
            GradientStop { position: 1; color: "#00000000" }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            spacing: 8
            IconButton {
                objectName: "wallpaperBack"
                iconName: "arrow_back"
                iconColor: "#FFFFFF"
                tip: L10n.tr3("返回", "返回", "Go Back")
                onClicked: AppNavigator.pop()
            }
            Label {
                objectName: "wallpaperTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: viewerState.currentTitle
                color: "#FFFFFF"
                font.pixelSize: 18
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // Download and like, while the info is shown.
    Rectangle {
        objectName: "wallpaperInfoBar"
        visible: viewerState.infoVisible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 80
        gradient: Gradient {
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "#B3000000" }
        }
        component RoundButton: AbstractButton {
            id: round
            property string iconName
            property color iconColor: "#FFFFFF"
            implicitWidth: 45
            implicitHeight: 45
            focusPolicy: Qt.StrongFocus
            background: Rectangle {
                radius: width / 2
                color: round.down ? "#66FFFFFF" : round.hovered || round.visualFocus ? "#4DFFFFFF" : "#33FFFFFF"
            }
            contentItem: Icon {
                name: round.iconName
                size: 24
                color: round.iconColor
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: 8
            Item { Layout.fillWidth: true }
            RoundButton {
                objectName: "wallpaperDownload"
                iconName: "download"
                Accessible.name: L10n.tr3("下载", "下載", "Download")
                onClicked: viewerState.downloadWallpaper()
            }
            Item { Layout.fillWidth: true }
            RoundButton {
                objectName: "wallpaperLike"
                iconName: "favorite"
                iconColor: viewerState.currentLiked ? "#F44336" : "#FFFFFF"
                Accessible.name: L10n.tr3("点赞", "點讚", "Like")
                onClicked: viewerState.likeWallpaper()
            }
            Item { Layout.fillWidth: true }
        }
    }

    // Downloading: a dialog that only the end of the download closes.
    Popup {
        id: downloadDialog
        objectName: "wallpaperDownloadDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: viewerState.downloading
        padding: 24
        background: Rectangle { radius: 16; color: Style.surface }
        RowLayout {
            spacing: 20
            Spinner { implicitWidth: 32; implicitHeight: 32; strokeWidth: 3; visible: downloadDialog.visible }
            Label {
                objectName: "wallpaperDownloadingText"
                text: L10n.tr3("正在下载...", "正在下載...", "Downloading...")
                color: Style.onSurface
                font.pixelSize: 16
            }
        }
    }

    // The viewer's floating messages.
    Rectangle {
        id: toast
        objectName: "wallpaperMessage"
        readonly property int kind: viewerState.messageKind
        property bool shown: false
        visible: shown
        z: 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: (viewerState.infoVisible ? 80 : 0) + 16
        width: Math.min(parent.width - 32, 560)
        height: toastColumn.implicitHeight + 24
        radius: 10
        color: kind === WallpaperViewerPageState.Saved ? "#2E7D32"
             : kind === WallpaperViewerPageState.Liked ? "#E91E63"
             : kind === WallpaperViewerPageState.AlreadyLiked ? "#FB8C00" : "#D32F2F"

        Timer {
            id: toastTimer
            onTriggered: toast.shown = false
        }
        property int serial: viewerState.messageSerial
        onSerialChanged: {
            if (viewerState.messageKind === WallpaperViewerPageState.None)
                return
            toastTimer.interval = Style.scaledMs(viewerState.messageDurationMs)
            toastTimer.restart()
            shown = true
        }

        RowLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Icon {
                Layout.alignment: Qt.AlignTop
                visible: toast.kind === WallpaperViewerPageState.Saved || toast.kind === WallpaperViewerPageState.Liked
                name: toast.kind === WallpaperViewerPageState.Saved ? "check_circle" : "favorite"
                size: 20
                color: "#FFFFFF"
            }
            ColumnLayout {
                id: toastColumn
                Layout.fillWidth: true
                spacing: 4
                Label {
                    objectName: "wallpaperMessageText"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: viewerState.messageText
                    color: "#FFFFFF"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "wallpaperSavedPath"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: toast.kind === WallpaperViewerPageState.Saved
                    text: L10n.tr3("路径", "路徑", "Path") + ": " + viewerState.savedPath
                    color: "#FFFFFF"
                    font.pixelSize: 12
                    wrapMode: Text.WrapAnywhere
                }
            }
            Button {
                objectName: "wallpaperOpenFolder"
                visible: toast.kind === WallpaperViewerPageState.Saved
                flat: true
                text: L10n.tr3("打开文件夹", "開啟資料夾", "Open Folder")
                Material.foreground: "#FFFFFF"
                onClicked: viewerState.openFileFolder(viewerState.savedFolder)
            }
        }
        TapHandler { onTapped: toast.shown = false }
    }
}
