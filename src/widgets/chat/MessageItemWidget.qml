import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One message of the conversation: who speaks and when, the text (Markdown for the
// assistant), the waiting and error states with their actions, or the product block.
// Every action goes back to the page through its signals.
Item {
    id: item

    required property int index
    required property string messageId
    required property string content
    required property string type
    required property date timestamp
    required property bool isSending
    required property bool isError
    required property bool isSparkAi
    required property bool isProductRecommendation
    required property string requestId
    required property string language

    property string userName
    property int count: 1
    // The backend's API base, for product pictures given as server paths.
    property string apiBase

    signal retryRequested(string messageId)
    signal refreshCreditsRequested()
    signal linkActivated(string link)

    readonly property bool isUser: type === "user"
    readonly property bool isRecommendation: isProductRecommendation && requestId.startsWith("ai_")
    readonly property string timeText: Qt.formatDateTime(timestamp, "MM/dd HH:mm")
    // The first status marker while the assistant is still producing this message.
    readonly property var marker: !isUser && isSending ? content.match(/【(.+?)】/) : null
    readonly property bool creditWords: /积分不足|Insufficient credits|積分不足|credits are insufficient|credit|points|余额不足|balance|不够|不足/.test(content)
    readonly property var recommendation: {
        if (!isRecommendation)
            return null
        try {
            const parsed = JSON.parse(content)
            if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
                return { broken: true }
            const products = parsed.products === undefined ? [] : parsed.products
            const feature = parsed.featureText === undefined ? "" : parsed.featureText
            if (!Array.isArray(products) || typeof feature !== "string")
                return { broken: true }
            return { broken: false, products: products, featureText: feature }
        } catch (e) {
            return { broken: true }
        }
    }
    readonly property bool hidden: recommendation !== null && !recommendation.broken
                                   && recommendation.products.length === 0

    objectName: "message:" + messageId
    Component.onCompleted: PublicIpCache._ensureInitialized()
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: hidden ? 0 : column.implicitHeight
    visible: !hidden

    function imageAddress(path) {
        return typeof path === "string" && path.startsWith("/") ? item.apiBase + path : (path || "")
    }
    function priceText(price) {
        return L10n.tr3("¥", "NT$", "$") + String(price === undefined ? "" : price)
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // The product block.
        Rectangle {
            visible: item.recommendation !== null
            Layout.fillWidth: true
            Layout.margins: 16
            implicitHeight: recoColumn.implicitHeight + 32
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: Style.outlineVariant
            ColumnLayout {
                id: recoColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8
                Label {
                    text: item.timeText
                    font.pixelSize: 11
                    opacity: 0.5
                    color: Style.onSurface
                }
                Label {
                    textFormat: Text.PlainText
                    visible: item.recommendation !== null && !item.recommendation.broken
                             && item.recommendation.featureText.length > 0
                    text: item.recommendation && !item.recommendation.broken ? item.recommendation.featureText : ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Style.onSurfaceVariant
                }
                Label {
                    visible: item.recommendation !== null && !item.recommendation.broken
                    text: L10n.tr3("相关产品推荐", "相關產品推薦", "Related Product Recommendations")
                    font.bold: true
                    color: Style.onSurface
                }
                ListView {
                    objectName: visible ? "productCards" : "productRow"
                    visible: item.recommendation !== null && !item.recommendation.broken
                    Layout.fillWidth: true
                    Layout.preferredHeight: 220
                    orientation: ListView.Horizontal
                    boundsBehavior: Flickable.DragOverBounds
                    spacing: 12
                    clip: true
                    model: item.recommendation && !item.recommendation.broken ? item.recommendation.products : []
                    delegate: ProductRecommendationCard {
                        required property var modelData
                        // Every card as tall as the row, whatever its name's length.
                        height: ListView.view ? ListView.view.height - 4 : implicitHeight
                        imageUrl: item.imageAddress(modelData.thumbnail || modelData.image || "")
                        name: modelData.name || ""
                        priceText: item.priceText(modelData.price)
                        productUrl: modelData.url || ""
                    }
                }
                // Content that does not read as products: the list loads them itself.
                Loader {
                    active: item.recommendation !== null && item.recommendation.broken
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: ProductRecommendationList {
                        // Read when the list loads; empty until the lookup has ended.
                        ip: PublicIpCache.address
                        requestId: item.requestId
                        language: item.language.length > 0 ? item.language : "zh"
                    }
                }
            }
        }

        // Header: avatar, name and time; the user's on the right.
        RowLayout {
            visible: item.recommendation === null
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            spacing: 8
            layoutDirection: item.isUser ? Qt.RightToLeft : Qt.LeftToRight

            Rectangle {
                implicitWidth: 28
                implicitHeight: 28
                radius: item.isUser ? 14 : 6
                color: item.isUser ? "#43A047" : "#4B7BF5"
                Icon {
                    anchors.centerIn: parent
                    name: item.isUser ? "person" : "auto_awesome"
                    size: 16
                    color: "white"
                }
            }
            Label {
                textFormat: Text.PlainText
                text: item.isUser ? item.userName : "LumoraAi"
                font.bold: true
                color: item.isUser ? Style.onSurface : (Style.dark ? "white" : "black")
                elide: Text.ElideRight
                Layout.maximumWidth: 240
            }
            Label {
                text: item.timeText
                font.pixelSize: 12
                color: "grey"
            }
            Item { Layout.fillWidth: true }
        }

        // Body panel.
        Rectangle {
            visible: item.recommendation === null
            Layout.fillWidth: true
            Layout.leftMargin: item.isUser ? 16 : 52
            Layout.rightMargin: item.isUser ? 52 : 16
            Layout.topMargin: 8
            Layout.bottomMargin: 12
            implicitHeight: body.implicitHeight + 24
            radius: 12
            color: item.isUser ? Qt.alpha(Style.primary, 0.1) : Qt.alpha(Style.secondaryContainer, Style.dark ? 0.35 : 0.6)

            ColumnLayout {
                id: body
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 0

                // Errors: the text, then refresh + check-in for credit trouble, else retry.
                Label {
                    objectName: "errorText"
                    visible: item.isError
                    text: item.content
                    // Failure texts may quote a server's reply: never read as markup.
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Style.error
                    horizontalAlignment: item.isUser ? Text.AlignRight : Text.AlignLeft
                }
                RowLayout {
                    visible: item.isError
                    Layout.topMargin: 8
                    Layout.alignment: item.isUser ? Qt.AlignRight : Qt.AlignLeft
                    spacing: 4
                    Button {
                        objectName: "refreshCredits"
                        visible: item.creditWords
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: "\u21BB  " + L10n.tr3("刷新", "刷新", "Refresh")
                        Material.foreground: Style.primary
                        onClicked: item.refreshCreditsRequested()
                    }
                    Button {
                        objectName: "checkIn"
                        visible: item.creditWords
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: L10n.tr3("去签到", "去簽到", "Sign In")
                        Material.foreground: Style.primary
                        onClicked: AppNavigator.openDialog("CheckInDialog")
                    }
                    Button {
                        objectName: "retry"
                        visible: !item.creditWords
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: "\u21BB  " + L10n.tr3("重试", "重試", "Retry")
                        Material.foreground: Style.primary
                        onClicked: item.retryRequested(item.messageId)
                    }
                }

                // The user's words, selectable.
                TextEdit {
                    objectName: "userText"
                    visible: item.isUser && !item.isError
                    text: item.content
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Style.onSurface
                    selectionColor: Qt.alpha(Style.primary, 0.4)
                    font.pixelSize: Style.bodyLarge
                    horizontalAlignment: TextEdit.AlignRight
                }

                // The assistant: a waiting marker as a pill, or the whole text as Markdown.
                MarkdownText {
                    objectName: item.index === item.count - 1 ? "lastAiText" : "aiText"
                    readonly property string rest: item.marker ? item.content.replace(/【(.+?)】/g, "").trim() : ""
                    visible: !item.isUser && !item.isError && (item.marker ? rest.length > 0 : true)
                    Layout.fillWidth: true
                    text: item.marker ? rest : item.content
                    color: item.isSending && !item.marker ? Qt.alpha(Style.primary, 0.8)
                         : item.isSparkAi && !item.marker ? (Style.dark ? "#BDBDBD" : "#616161") : Style.onSurface
                    italic: item.isSending && !item.marker
                    fontWeight: item.isSparkAi && !item.isSending ? 400 : 500
                    onLinkActivated: link => item.linkActivated(link)
                }
                Rectangle {
                    objectName: "statusPill"
                    visible: !item.isUser && !item.isError && item.marker !== null
                    Layout.topMargin: 12
                    implicitWidth: pill.implicitWidth + 24
                    implicitHeight: pill.implicitHeight + 12
                    radius: 12
                    color: Qt.alpha(Style.primary, 0.1)
                    border.width: 1
                    border.color: Qt.alpha(Style.primary, 0.2)
                    Row {
                        id: pill
                        anchors.centerIn: parent
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            text: item.marker ? item.marker[1] : ""
                            color: Style.primary
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        TypingIndicator { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                TypingIndicator {
                    visible: !item.isUser && !item.isError && item.isSending && item.marker === null
                    Layout.topMargin: 8
                }

                // Footer: the time, and the sent badge on the user's delivered messages.
                RowLayout {
                    Layout.topMargin: 4
                    Layout.alignment: item.isUser ? Qt.AlignRight : Qt.AlignLeft
                    spacing: 8
                    Label {
                        text: item.timeText
                        font.pixelSize: 11
                        color: Style.onSurfaceVariant
                    }
                    Rectangle {
                        objectName: "sentBadge"
                        visible: item.isUser && !item.isSending && !item.isError
                        implicitWidth: 18
                        implicitHeight: 16
                        radius: 8
                        color: "#4B7BF5"
                        Icon {
                            anchors.centerIn: parent
                            name: "check"
                            size: 12
                            color: "white"
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "separator"
            visible: item.index < item.count - 1
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.outlineVariant
            opacity: 0.5
        }
    }
}
