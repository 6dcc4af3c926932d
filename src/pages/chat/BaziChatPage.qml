import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The route "/bazi-chat": the conversation about one chart. The chart card on top,
// the messages, the input; leaving is refused while the assistant works.
Page {
    id: page
    objectName: "baziChatPage"

    // The chart (a BaziResult) the form or the chart history opened the page with.
    property var argument

    readonly property color barColor: Style.dark ? "#000000" : "#FFFFFF"
    readonly property color barForeground: Style.dark ? "#FFFFFF" : "#1C1B1F"

    function leave() {
        if (chat.requestLeave())
            AppNavigator.pop()
    }

    BaziChatPageState {
        id: chat
        chart: page.argument
        onScrollToBottomRequested: messageList.scrollToBottom()
    }
    Component.onCompleted: chat.start()

    Shortcut { sequences: ["Esc", "Alt+Left", StandardKey.Back]; onActivated: page.leave() }
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: page.leave()
    }

    background: Rectangle {
        color: Style.dark ? "#000000" : "#F7F7F8"
        Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
    }

    header: Rectangle {
        implicitHeight: 56
        color: page.barColor
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Style.outlineVariant
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 4

            IconButton {
                objectName: "chatBack"
                iconName: "arrow_back"
                iconSize: 22
                iconColor: page.barForeground
                tip: L10n.tr3("返回", "返回", "Back")
                onClicked: page.leave()
            }
            Rectangle {
                implicitWidth: 28
                implicitHeight: 28
                radius: 14
                color: Qt.alpha(Style.primary, 0.15)
                Icon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 16
                    color: Style.primary
                }
            }
            Label {
                Layout.leftMargin: 6
                text: "LumoraAi"
                font.pixelSize: 17
                font.bold: true
                color: Style.primary
            }
            Label {
                text: " | "
                font.pixelSize: 17
                font.weight: Font.Light
                color: Qt.alpha(page.barForeground, 0.5)
            }
            Label {
                objectName: "chatTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                elide: Text.ElideRight
                font.pixelSize: 17
                color: page.barForeground
                text: L10n.tr3("八字解析", "八字解析", "BaZi Analysis") + ": " + chat.userName
            }
            Row {
                spacing: 4
                Layout.rightMargin: 8
                Icon {
                    name: "star"
                    size: 18
                    color: "#F5B400"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    objectName: "chatIntegral"
                    text: String(UserProvider.integral)
                    font.weight: Font.DemiBold
                    color: page.barForeground
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            IconButton {
                objectName: "chatCheckIn"
                iconName: "calendar_today"
                iconColor: CheckInProvider.todayChecked ? Style.primary : page.barForeground
                tip: CheckInProvider.todayChecked ? L10n.tr3("今日已签到", "今日已簽到", "Already checked in today")
                                                       : L10n.tr3("每日签到", "每日簽到", "Daily Check-In")
                onClicked: AppNavigator.openDialog("CheckInDialog")
            }
            IconButton {
                objectName: "chatRefresh"
                iconName: "refresh"
                iconColor: page.barForeground
                tip: L10n.tr3("刷新", "刷新", "Refresh")
                onClicked: chat._refreshUserIntegralOnly()
            }
            IconButton {
                objectName: "chatHistory"
                iconName: "history"
                iconColor: page.barForeground
                tip: L10n.tr3("聊天历史", "聊天歷史", "Chat History")
                onClicked: chat._showChatHistory()
            }
            IconButton {
                objectName: "chatClear"
                iconName: "delete"
                iconColor: page.barForeground
                tip: L10n.tr3("清空聊天", "清空聊天", "Clear Chat")
                onClicked: chat._clearChatHistory()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "chatLoading"
                anchors.centerIn: parent
                visible: chat.isLoading && messageList.count === 0
            }
            MessageListWidget {
                id: messageList
                anchors.fill: parent
                visible: !(chat.isLoading && count === 0)
                model: chat.messages
                // The chart above the conversation scrolls away with it.
                header: Item {
                    width: ListView.view ? ListView.view.width : 0
                    implicitHeight: card.visible ? card.implicitHeight + 12 : 0
                    ChartCard {
                        id: card
                        x: 16
                        y: 12
                        width: parent.width - 32
                        chart: chat.chart
                    }
                }
                userName: chat.userName
                apiBase: chat.apiBase
                onRetryRequested: id => chat._retryMessage(id)
                onRefreshCreditsRequested: chat._refreshUserIntegral()
                onLinkActivated: (messageId, link) => chat._handleLinkTap(messageId, link)
            }
        }

        InputAreaWidget {
            id: input
            Layout.fillWidth: true
            aiWorking: chat.aiWorking
            resultsLoading: chat.isLoadingResults
            hasError: chat.hasErrorMessage
            onSendRequested: {
                if (chat._sendMessage(input.text))
                    input.text = ""
            }
            onResetErrorRequested: chat._resetErrorState()
        }
    }
}
