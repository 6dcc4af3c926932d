import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The stored conversations, newest first: a tap opens one (the answer is its chat id),
// a swipe to the left or the bin deletes one after a confirmation, Cancel answers
// nothing. Deleting works on the dialog's own copy of the list.
AppDialog {
    id: dialog
    objectName: "chatHistoryDialog"

    // Rows: chatId, name, gender, lunarDate, lastMessageTime, messageCount.
    property var items: []
    property string currentChatId
    // Deletes a conversation; answers true when the dialog should close.
    property var handler

    property var shownItems: items.slice()
    readonly property string historyTitle: L10n.tr3("聊天历史", "聊天歷史", "Chat History")
    readonly property string deleteWord: L10n.tr3("删除", "刪除", "Delete")

    width: Math.min(520, parent ? parent.width - 48 : 520)
    title: historyTitle
    // The title is drawn in the content, on the dialog's own surface.
    header: null

    function askDelete(row, swipe) {
        confirm.row = row
        confirm.swipe = swipe
        confirm.title = dialog.deleteWord
        confirm.content = dialog.deleteWord + " " + row.name + " " + dialog.historyTitle + "?"
        confirm.answer = undefined
        confirm.open()
    }
    function deleteRow(row) {
        const close = dialog.handler ? dialog.handler.deleteFromDialog(row.chatId) : false
        dialog.shownItems = dialog.shownItems.filter(r => r.chatId !== row.chatId)
        AppNavigator.showMessage(row.name + " " + dialog.historyTitle + " " + dialog.deleteWord)
        if (close)
            dialog.finish(undefined)
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: dialog.title
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Style.onSurface
        }
        Label {
            objectName: "noChatHistory"
            visible: dialog.shownItems.length === 0
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr3("没有聊天历史记录", "沒有聊天歷史記錄", "No chat history")
            color: Style.onSurfaceVariant
        }
        ListView {
            id: entries
            objectName: "chatHistoryList"
            visible: dialog.shownItems.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 420)
            clip: true
            model: dialog.shownItems
            delegate: SwipeDelegate {
                id: entry
                required property var modelData
                readonly property bool current: modelData.chatId === dialog.currentChatId
                objectName: "chatEntry:" + modelData.chatId
                width: ListView.view.width
                highlighted: current
                padding: 12
                background: Rectangle {
                    color: entry.current ? Qt.alpha(Style.primary, Style.dark ? 0.1 : 0.05)
                                         : entry.hovered ? Qt.alpha(Style.onSurface, 0.04) : "transparent"
                    radius: 8
                }
                contentItem: RowLayout {
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: entry.modelData.name + " (" + entry.modelData.gender + ")"
                            font.bold: entry.current
                            color: entry.current ? Style.primary : Style.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: entry.modelData.lunarDate + "\n"
                                  + Qt.formatDateTime(entry.modelData.lastMessageTime, "yyyy-MM-dd HH:mm")
                            font.pixelSize: 12
                            color: Style.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                    Item {
                        implicitWidth: 28
                        implicitHeight: 28
                        Icon {
                            anchors.centerIn: parent
                            name: "chat_bubble_outline"
                            size: 20
                            color: Style.onSurfaceVariant
                        }
                        Rectangle {
                            objectName: "countBadge"
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.rightMargin: -6
                            anchors.topMargin: -4
                            implicitWidth: Math.max(16, countText.implicitWidth + 8)
                            implicitHeight: 16
                            radius: 8
                            color: Style.primary
                            Label {
                                id: countText
                                anchors.centerIn: parent
                                text: String(entry.modelData.messageCount)
                                font.pixelSize: 10
                                color: Style.onPrimary
                            }
                        }
                    }
                    IconButton {
                        objectName: "deleteEntry"
                        iconName: "delete_outline"
                        iconColor: Style.onSurfaceVariant
                        tip: dialog.deleteWord
                        onClicked: dialog.askDelete(entry.modelData, null)
                    }
                }
                swipe.right: Rectangle {
                    width: 72
                    height: entry.height
                    anchors.right: parent.right
                    color: "#E53935"
                    radius: 8
                    Icon {
                        anchors.centerIn: parent
                        name: "delete"
                        size: 22
                        color: "white"
                    }
                }
                swipe.onCompleted: dialog.askDelete(entry.modelData, entry.swipe)
                onClicked: dialog.finish(modelData.chatId)
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "historyCancel"
                flat: true
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: Style.primary
                onClicked: dialog.finish(undefined)
            }
        }
    }

    ConfirmDialog {
        id: confirm
        property var row
        property var swipe
        confirmText: L10n.tr3("确认", "確認", "Confirm")
        cancelText: L10n.tr3("取消", "取消", "Cancel")
        onClosed: {
            const row = confirm.row
            const swipe = confirm.swipe
            confirm.row = null
            confirm.swipe = null
            if (confirm.answer === true && row && dialog.shownItems.some(r => r.chatId === row.chatId))
                dialog.deleteRow(row)
            else if (swipe)
                swipe.close()
        }
    }
}
