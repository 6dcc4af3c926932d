import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// The route "/dream-history": the saved dream interpretations, newest first, with the
// finished ones not saved yet marked as such. A card opens its record in the result
// page; the delete button asks first.
Page {
    id: page
    objectName: "dreamHistoryPage"

    property var argument

    readonly property color cardColor: Style.dark ? "#2D2D2D" : "#FFFFFF"
    // The tertiary container pair: apart from the primary colours of the saved cards.
    readonly property color unsavedBackground: Style.dark ? "#633B48" : "#FFD8E4"
    readonly property color unsavedForeground: Style.dark ? "#FFD8E4" : "#31111D"

    DreamHistoryPageState {
        id: history
    }

    Component.onCompleted: history.load()
    // Back from an unsaved one: it may have been saved meanwhile.
    StackView.onActivated: history.returned()

    Shortcut {
        sequence: "Esc"
        enabled: page.StackView.status === StackView.Active
        onActivated: AppNavigator.pop()
    }

    background: Rectangle {
        color: Style.pageBackground
    }

    header: HeaderWithBack {
        title: history.titleText
    }

    BusyIndicator {
        objectName: "dreamHistoryLoading"
        anchors.centerIn: parent
        visible: history.loading
        running: visible
        width: 48
        height: 48
        Material.accent: Style.primary
    }

    ColumnLayout {
        objectName: "dreamHistoryEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !history.loading && history.empty
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "history"
            size: 80
            color: Qt.alpha(Style.primary, 0.5)
        }
        Label {
            objectName: "dreamHistoryEmptyText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: history.emptyText
            font.pixelSize: 18
            font.weight: Font.Medium
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "dreamHistoryEmptyHint"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: history.emptyHintText
            font.pixelSize: 14
            color: Style.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "dreamHistoryList"
        anchors.fill: parent
        visible: !history.loading && !history.empty
        clip: true
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: history.records
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: Item {
            id: card
            required property int index
            required property string key
            required property string userName
            required property string preview
            required property string date
            required property bool unsaved

            width: ListView.view.width
            implicitHeight: body.implicitHeight

            Rectangle {
                anchors.fill: body
                radius: body.radius
                color: body.color
                layer.enabled: true
                layer.effect: ElevationEffect {
                    elevation: 1
                }
            }

            Rectangle {
                id: body
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, 720)
                implicitHeight: row.implicitHeight + 32
                radius: 12
                color: page.cardColor

                // The whole card opens the record; the delete button sits above it.
                ItemDelegate {
                    objectName: "dreamRecord_" + card.index
                    anchors.fill: parent
                    background: Rectangle {
                        radius: body.radius
                        color: Qt.alpha(Style.primary, parent.down ? 0.12 : parent.hovered ? 0.05 : 0)
                    }
                    onClicked: history.open(card.key)
                }

                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 16

                    Rectangle {
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 48
                        implicitHeight: 48
                        radius: 24
                        color: Style.primaryContainer
                        Icon {
                            anchors.centerIn: parent
                            name: "nightlight"
                            size: 24
                            color: Style.onPrimaryContainer
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                objectName: "dreamRecordName_" + card.index
                                textFormat: Text.PlainText
                                // As wide as the name, narrower (elided) when the row is short.
                                Layout.fillWidth: true
                                Layout.maximumWidth: implicitWidth
                                text: card.userName
                                font.pixelSize: 16
                                font.bold: true
                                color: Style.onSurface
                                elide: Text.ElideRight
                            }
                            // Paid for and finished, not in the history yet.
                            Rectangle {
                                objectName: "dreamRecordUnsavedChip_" + card.index
                                visible: card.unsaved
                                implicitWidth: unsavedLabel.implicitWidth + 16
                                implicitHeight: unsavedLabel.implicitHeight + 4
                                radius: height / 2
                                color: page.unsavedBackground
                                Label {
                                    id: unsavedLabel
                                    objectName: "dreamRecordUnsaved_" + card.index
                                    anchors.centerIn: parent
                                    text: history.unsavedText
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                    color: page.unsavedForeground
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Label {
                            objectName: "dreamRecordPreview_" + card.index
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: card.preview
                            font.pixelSize: 14
                            color: Style.onSurfaceVariant
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 4
                        Label {
                            objectName: "dreamRecordDate_" + card.index
                            Layout.alignment: Qt.AlignRight
                            text: card.date
                            font.pixelSize: 12
                            color: Style.onSurfaceVariant
                        }
                        IconButton {
                            objectName: "dreamRecordDelete_" + card.index
                            Layout.alignment: Qt.AlignRight
                            iconName: "delete"
                            iconSize: 20
                            iconColor: Style.error
                            tip: history.deleteText
                            onClicked: history.confirmDelete(card.key)
                        }
                    }
                }
            }
        }
    }
}
