import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The wallpapers: category chips over a three-column grid that loads further pages
// as it nears its end. Shown in the home page's card, and as the route "/wallpaper"
// with a back bar of its own.
Page {
    id: page
    objectName: "wallpaperPage"

    property var argument
    // Pushed as a route rather than shown in the home page's card.
    readonly property bool standalone: StackView.view !== null

    background: Rectangle { color: page.standalone ? Style.pageBackground : "transparent" }

    WallpaperPageState { id: wallpapers }
    Component.onCompleted: wallpapers.initData()

    header: HeaderWithBack {
        visible: page.standalone
        title: L10n.tr3("道教壁纸", "道教壁紙", "Taoist Screens")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Category chips: all, then one per category.
        ListView {
            id: chips
            objectName: "wallpaperChips"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            orientation: ListView.Horizontal
            spacing: 12
            leftMargin: 16
            rightMargin: 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: [{ id: null, name: "" }].concat(wallpapers.categories)
            delegate: AbstractButton {
                id: chip
                required property var modelData
                required property int index
                readonly property bool selected: modelData.id === wallpapers.selectedCategory
                objectName: "wallpaperChip" + index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                height: 36
                leftPadding: 16
                rightPadding: 16
                text: index === 0 ? L10n.tr3("全部", "全部", "All") : modelData.name
                focusPolicy: Qt.StrongFocus
                onClicked: wallpapers.changeCategory(modelData.id)
                Accessible.name: text
                background: Rectangle {
                    radius: 20
                    color: chip.selected ? Style.primary : Style.surfaceContainerHighest
                    border.width: chip.visualFocus ? 2 : 0
                    border.color: Style.outline
                }
                contentItem: Label {
                    text: chip.text
                    font.pixelSize: 14
                    font.bold: chip.selected
                    // White on the light theme's deep primary; the dark theme's pale primary needs its own ink.
                    color: chip.selected ? (Style.dark ? Style.onPrimary : "#FFFFFF") : Style.onSurface
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.outlineVariant
        }

        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Spinner {
                objectName: "wallpaperLoading"
                anchors.centerIn: parent
                visible: wallpapers.loading
            }

            ColumnLayout {
                objectName: "wallpaperErrorView"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 16
                visible: !wallpapers.loading && wallpapers.hasError
                Label {
                    objectName: "wallpaperErrorText"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: wallpapers.errorText
                    color: Style.onSurface
                    font.pixelSize: 15
                }
                Button {
                    objectName: "wallpaperRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: L10n.tr3("重试", "重試", "Retry")
                    highlighted: true
                    Material.accent: Style.primary
                    onClicked: wallpapers.initData()
                }
            }

            Label {
                objectName: "wallpaperNoData"
                anchors.centerIn: parent
                visible: !wallpapers.loading && !wallpapers.hasError && wallpapers.wallpapers.count === 0
                text: L10n.tr3("暂无数据", "暫無數據", "No data available")
                color: Style.onSurfaceVariant
                font.pixelSize: 16
            }

            // Three columns: 16 px between columns, 20 between rows, 8 around, cells 3:4.
            GridView {
                id: grid
                objectName: "wallpaperGrid"
                readonly property real gap: 16
                readonly property real cellSide: (content.width - 16 - 2 * gap) / 3

                visible: !wallpapers.loading && !wallpapers.hasError && wallpapers.wallpapers.count > 0
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.topMargin: 8
                anchors.rightMargin: 8 - gap
                cellWidth: cellSide + gap
                cellHeight: cellSide / 0.75 + 20
                model: wallpapers.wallpapers.model
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                function checkEnd() {
                    if (visible)
                        wallpapers.onScrolled(contentY - originY, contentHeight - height)
                }
                onContentYChanged: checkEnd()
                onContentHeightChanged: checkEnd()
                onVisibleChanged: checkEnd()

                delegate: WallpaperThumbnail {
                    width: grid.cellSide
                    height: grid.cellSide / 0.75
                    onOpened: function(id, origin) { wallpapers.openWallpaper(id, origin) }
                }

                // The spinner cell while further pages remain.
                footer: Item {
                    width: grid.width
                    height: wallpapers.hasMore ? 64 : 8
                    Spinner {
                        objectName: "wallpaperMoreSpinner"
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: -grid.gap / 2
                        width: 28
                        height: 28
                        strokeWidth: 3
                        visible: wallpapers.hasMore
                    }
                }
            }
        }
    }
}
