import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The videos section of the home page (and the route "/videos"): category chips over a
// three-column grid of videos; more at the grid's end; refresh by button or F5; a
// chosen video plays in the player or in the vertical feed.
Page {
    id: page
    objectName: "videoPage"

    // Routes hand every page an argument; this one takes none.
    property var argument

    background: Rectangle { color: Style.pageBackground }

    VideoPageState {
        id: videos
        onPlayChoiceRequested: (key) => {
            sheet.videoKey = key
            sheet.open()
        }
    }
    Component.onCompleted: videos.start()

    // Not while a pushed page covers the grid.
    Shortcut { sequence: "F5"; enabled: page.visible; onActivated: videos.refresh() }

    // As a route of its own it leads back; inside the home page the home header serves.
    header: HeaderWithBack {
        visible: page.StackView.view !== null
        height: visible ? implicitHeight : 0
        title: L10n.tr3("道家视频", "道家視頻", "Taoist Videos")
    }

    readonly property bool empty: videos.videoCount === 0 && videos.categories.length === 0

    LoadingIndicator {
        objectName: "videoPageLoading"
        anchors.centerIn: parent
        visible: !videos.initialized && videos.loading && page.empty
        message: L10n.tr3("正在加载...", "正在加載...", "Loading...")
    }

    ColumnLayout {
        objectName: "videoPageError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: videos.errorText.length > 0 && page.empty
        spacing: 16
        Label {
            objectName: "videoPageErrorText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: videos.errorText
            color: Style.error
        }
        Button {
            objectName: "videoPageRetry"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.tr3("重试", "重試", "Retry")
            highlighted: true
            Material.accent: Style.primary
            onClicked: videos.start()
        }
    }

    ColumnLayout {
        objectName: "videoPageContent"
        anchors.fill: parent
        spacing: 0
        visible: !(!videos.initialized && videos.loading && page.empty) && !(videos.errorText.length > 0 && page.empty)

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: 50
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 8

            ListView {
                objectName: "videoCategoryChips"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: videos.categories.length > 0
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: [{ id: null, name: L10n.tr3("全部视频", "全部影片", "All Videos") }].concat(videos.categories)
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.id === null ? videos.selectedCategory === undefined
                                                                            : videos.selectedCategory === modelData.id
                    objectName: "videoCategoryChip" + index
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    height: 32
                    width: chipRow.implicitWidth + 24
                    radius: 8
                    color: selected ? Style.secondaryContainer : "transparent"
                    border.width: selected ? 0 : 1
                    border.color: Style.outline
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        Icon {
                            visible: chip.selected
                            name: "check"
                            size: 16
                            anchors.verticalCenter: parent.verticalCenter
                            color: Style.onSurface
                        }
                        Label {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData.name
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: Style.onSurface
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (!chip.selected) videos.selectCategory(chip.modelData.id)
                    }
                }
            }
            Item { Layout.fillWidth: true; visible: videos.categories.length === 0 }
            IconButton {
                objectName: "videoRefresh"
                iconName: "refresh"
                iconSize: 22
                tip: L10n.tr3("刷新", "重新整理", "Refresh")
                enabled: !videos.loading
                onClicked: videos.refresh()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: grid
                objectName: "videoGrid"
                anchors.fill: parent
                anchors.margins: 16
                anchors.rightMargin: 4
                visible: videos.videoCount > 0 || videos.loading
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                readonly property real columnGap: 12
                readonly property real rowGap: 16
                readonly property real cardWidth: (width - 12 - 2 * columnGap) / 3
                cellWidth: cardWidth + columnGap
                cellHeight: cardWidth / 0.63 + rowGap
                model: videos.videos
                delegate: Item {
                    id: cell
                    required property string key
                    required property string title
                    required property string thumbnail
                    required property string durationText
                    required property string categoryName
                    required property var views
                    required property var likes
                    required property int index
                    objectName: "videoCell" + index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    SoftShadow {
                        target: card
                        cornerRadius: 8
                    }
                    VideoCard {
                        id: card
                        objectName: "videoCard_" + cell.key
                        width: grid.cardWidth
                        height: grid.cellHeight - grid.rowGap
                        title: cell.title
                        thumbnail: cell.thumbnail
                        durationText: cell.durationText
                        categoryName: cell.categoryName
                        views: cell.views
                        likes: cell.likes
                        onClicked: videos.playVideo(cell.key)
                    }
                }
                footer: Item {
                    width: grid.width
                    height: videos.loadingMore ? 56 : 0
                    Spinner {
                        objectName: "videoLoadingMore"
                        anchors.centerIn: parent
                        visible: videos.loadingMore
                        width: 28
                        height: 28
                        strokeWidth: 3
                    }
                }
                // Scrolled to the very end.
                onAtYEndChanged: if (atYEnd && contentHeight > height) videos.loadMore()
            }

            // The videos did not come: said, with another try, under the chips.
            ColumnLayout {
                objectName: "videoGridError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 480)
                visible: !grid.visible && videos.errorText.length > 0
                spacing: 16
                Label {
                    objectName: "videoGridErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: videos.errorText
                    color: Style.error
                }
                Button {
                    objectName: "videoGridRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: L10n.tr3("重试", "重試", "Retry")
                    highlighted: true
                    Material.accent: Style.primary
                    onClicked: videos.start()
                }
            }

            // Only when the server said there are none.
            Label {
                objectName: "videoNoData"
                anchors.centerIn: parent
                visible: !grid.visible && videos.errorText.length === 0
                text: L10n.tr3("暂无数据", "暫無數據", "No data available")
                font.pixelSize: 16
                color: Style.onSurfaceVariant
            }

            Rectangle {
                objectName: "videoLoadingOverlay"
                anchors.fill: parent
                visible: videos.loading && videos.videoCount > 0
                color: Qt.rgba(0, 0, 0, 0.1)
                Spinner {
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                }
                MouseArea { anchors.fill: parent }
            }
        }
    }

    // How to play the chosen video.
    Drawer {
        id: sheet
        objectName: "videoPlaySheet"
        property string videoKey
        edge: Qt.BottomEdge
        // Across the whole window, as the dimming behind it.
        parent: Overlay.overlay
        width: parent ? parent.width : page.width
        height: sheetColumn.implicitHeight + 24
        dim: true
        // The same dimming as the app's dialogs, dark in both themes.
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Style.dark ? 0.6 : 0.4) }
        ColumnLayout {
            id: sheetColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 12
            spacing: 0
            ItemDelegate {
                objectName: "normalPlaybackEntry"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    spacing: 16
                    Icon { name: "video_library"; size: 24; color: Style.onSurface }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr3("普通播放", "普通播放", "Normal Playback")
                        font.pixelSize: 16
                        color: Style.onSurface
                    }
                }
                onClicked: {
                    sheet.close()
                    videos.openPlayer(sheet.videoKey)
                }
            }
            ItemDelegate {
                objectName: "verticalSwipeEntry"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    spacing: 16
                    Icon { name: "swipe_vertical"; size: 24; color: Style.onSurface }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.tr3("竖屏滑动播放", "豎屏滑動播放", "Vertical Swipe Playback")
                        font.pixelSize: 16
                        color: Style.onSurface
                    }
                }
                onClicked: {
                    sheet.close()
                    videos.openFeed(sheet.videoKey)
                }
            }
        }
    }
}
