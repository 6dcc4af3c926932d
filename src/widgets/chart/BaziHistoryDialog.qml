import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The stored charts, one row per person; a person with several charts expands
// to pick one. Answers the chosen chart, nothing when cancelled.
AppDialog {
    id: dialog
    objectName: "baziHistoryDialog"

    // QVariant(BaziResult) items, oldest first as stored.
    property var results: []

    readonly property BaziHistoryDialogState historyState: BaziHistoryDialogState {
        results: dialog.results
    }
    readonly property real windowWidth: parent ? parent.width : 800
    readonly property real windowHeight: parent ? parent.height : 600
    // Dark: the highest surface container; light: the lowest, which is the
    // neutral palette's tone 100.
    readonly property color boxColor: Style.dark ? Style.surfaceContainerHighest : "#FFFFFF"

    function choose(chosen) {
        if (chosen !== undefined)
            dialog.finish(chosen)
    }

    // "title" is the dialog's own property; this layout draws it itself.
    header: null
    title: historyState.titleText
    width: Math.min(520, windowWidth - 48)
    bottomPadding: 12

    contentItem: ColumnLayout {
        spacing: 16

        Label {
            objectName: "historyTitle"
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 22
            font.weight: Font.Medium
            color: Style.onSurface
            elide: Text.ElideRight
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(dialog.windowHeight * 0.6)

            Label {
                objectName: "historyEmpty"
                anchors.centerIn: parent
                visible: dialog.historyState.empty
                text: dialog.historyState.noDataText
                font.pixelSize: Style.bodyLarge
                color: Style.onSurfaceVariant
            }

            ListView {
                id: list
                objectName: "historyList"
                anchors.fill: parent
                visible: !dialog.historyState.empty
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.historyState.items
                ScrollIndicator.vertical: ScrollIndicator {}

                delegate: ColumnLayout {
                    id: group
                    required property int index
                    required property string title
                    required property int count
                    required property string lunarDate
                    required property string createdAt
                    required property string zodiac
                    required property bool expanded
                    required property bool multiple

                    width: ListView.view.width
                    spacing: 0

                    ItemDelegate {
                        objectName: "historyGroup_" + group.index
                        Layout.fillWidth: true
                        leftPadding: 16
                        rightPadding: 12
                        topPadding: 10
                        bottomPadding: 10
                        onClicked: dialog.choose(dialog.historyState.pressGroup(group.index))

                        contentItem: RowLayout {
                            spacing: 12

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Label {
                                        objectName: "historyGroupTitle_" + group.index
                                        textFormat: Text.PlainText
                                        // Layouts round widths down; a fractional width would elide.
                                        Layout.fillWidth: true
                                        Layout.maximumWidth: Math.ceil(implicitWidth)
                                        text: group.title
                                        font.pixelSize: 16
                                        font.bold: true
                                        color: Style.onSurface
                                        elide: Text.ElideRight
                                    }
                                    Rectangle {
                                        objectName: "historyGroupBadge_" + group.index
                                        visible: group.multiple
                                        implicitWidth: Math.max(20, badgeText.implicitWidth + 14)
                                        implicitHeight: 20
                                        radius: 10
                                        color: Qt.alpha(Style.primary, 0.1)
                                        Label {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            text: String(group.count)
                                            font.pixelSize: 12
                                            color: Style.primary
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                }

                                // English lunar dates are long: two lines keep the date whole.
                                Label {
                                    objectName: "historyGroupSubtitle_" + group.index
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: group.lunarDate.length > 0 ? group.lunarDate + " · " + group.createdAt : group.createdAt
                                    font.pixelSize: Style.bodyMedium
                                    color: Style.onSurfaceVariant
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }

                            Label {
                                objectName: "historyGroupZodiac_" + group.index
                                textFormat: Text.PlainText
                                text: group.zodiac
                                font.pixelSize: 18
                                font.bold: true
                                color: Style.onSurface
                            }

                            // One slot for both icons, so the zodiacs line up.
                            Item {
                                implicitWidth: 24
                                implicitHeight: 24
                                Icon {
                                    objectName: "historyGroupIcon_" + group.index
                                    anchors.centerIn: parent
                                    name: !group.multiple ? "arrow_forward_ios"
                                                          : group.expanded ? "expand_less" : "expand_more"
                                    size: group.multiple ? 24 : 16
                                    color: group.multiple ? Style.primary : Style.onSurfaceVariant
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "historyEntries_" + group.index
                        visible: group.expanded && group.multiple
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.bottomMargin: 12
                        implicitHeight: entries.implicitHeight
                        radius: 8
                        color: dialog.boxColor
                        // White on the white light dialog needs an edge to read as a box.
                        border.width: Style.dark ? 0 : 1
                        border.color: Qt.alpha(Style.outline, 0.2)

                        Column {
                            id: entries
                            width: parent.width

                            Repeater {
                                model: group.expanded && group.multiple ? dialog.historyState.entriesOf(group.index) : []

                                delegate: Column {
                                    id: entry
                                    required property int index
                                    required property var modelData
                                    width: entries.width

                                    ItemDelegate {
                                        objectName: "historyEntry_" + group.index + "_" + entry.index
                                        width: parent.width
                                        leftPadding: 30
                                        rightPadding: 16
                                        topPadding: 8
                                        bottomPadding: 8
                                        onClicked: dialog.choose(dialog.historyState.resultFor(group.index, entry.index))

                                        contentItem: RowLayout {
                                            spacing: 12
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 2
                                                Label {
                                                    objectName: "historyEntryLunar_" + group.index + "_" + entry.index
                                                    textFormat: Text.PlainText
                                                    Layout.fillWidth: true
                                                    text: entry.modelData.lunarDate
                                                    font.pixelSize: Style.bodyLarge
                                                    color: Style.onSurface
                                                    wrapMode: Text.Wrap
                                                    maximumLineCount: 2
                                                    elide: Text.ElideRight
                                                }
                                                Label {
                                                    textFormat: Text.PlainText
                                                    Layout.fillWidth: true
                                                    text: entry.modelData.createdAt
                                                    font.pixelSize: 12
                                                    color: Style.onSurfaceVariant
                                                    elide: Text.ElideRight
                                                }
                                            }
                                            Label {
                                                textFormat: Text.PlainText
                                                text: entry.modelData.zodiac
                                                font.pixelSize: 16
                                                font.bold: true
                                                color: Style.onSurface
                                            }
                                            Icon {
                                                name: "arrow_forward_ios"
                                                size: 14
                                                color: Style.primary
                                            }
                                        }
                                    }

                                    Rectangle {
                                        visible: entry.index < group.count - 1
                                        x: 30
                                        width: parent.width - 30 - 16
                                        height: 1
                                        color: Qt.alpha(Style.outline, 0.3)
                                    }
                                }
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Style.outlineVariant
                    }
                }
            }
        }

        Button {
            objectName: "historyCancel"
            Layout.alignment: Qt.AlignRight
            flat: true
            font.pixelSize: 14
            text: dialog.historyState.cancelText
            Material.foreground: Style.primary
            onClicked: dialog.close()
        }
    }
}
