import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The message field at the foot of the chat page: Enter sends, Shift+Enter breaks the
// line, and the hint and the button at its end tell what the assistant is doing.
Rectangle {
    id: area
    objectName: "inputArea"

    property bool aiWorking: false
    property bool resultsLoading: false
    property bool hasError: false
    property alias text: field.text
    readonly property bool hasText: field.text.trim().length > 0

    signal sendRequested()
    signal resetErrorRequested()

    function focusField() { field.forceActiveFocus() }
    function trySend() {
        if (!area.aiWorking && area.hasText)
            area.sendRequested()
    }

    implicitHeight: box.implicitHeight + 24
    color: Style.dark ? "#000000" : "#F7F7F8"

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Style.outlineVariant
    }

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: 12
        implicitHeight: Math.min(Math.max(field.implicitHeight, 44), 200)
        radius: 20
        color: Style.dark ? "#1E1E1E" : "#FFFFFF"
        border.width: 1
        border.color: field.activeFocus ? Style.primary : Style.outlineVariant

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: field
                    objectName: "messageField"
                    enabled: !area.aiWorking && !area.resultsLoading
                    wrapMode: TextEdit.Wrap
                    background: null
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 0
                    font.pixelSize: Style.bodyLarge
                    color: Style.onSurface
                    placeholderTextColor: area.hasError ? Style.error : Style.onSurfaceVariant
                    placeholderText: !area.aiWorking ? L10n.tr3("输入消息...", "輸入消息...", "Type a message...")
                                   : area.hasError ? L10n.tr3("发送失败", "發送失敗", "Failed to send")
                                   : area.resultsLoading ? L10n.tr3("AI分析已完成，正在加载结果...", "AI分析已完成，正在加載結果...", "AI analysis completed, loading results...")
                                   : L10n.tr3("AI 正在思考...", "AI 正在思考...", "AI is thinking...")
                    Keys.onPressed: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && !(event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            area.trySend()
                        }
                    }
                    TapHandler {
                        enabled: area.hasError
                        onTapped: area.resetErrorRequested()
                    }
                }
            }

            // What stands at the end: the error mark, the working spinner (with the
            // loading text), or the send button.
            Icon {
                objectName: "errorMark"
                visible: area.hasError
                name: "error_outline"
                size: 20
                color: Style.error
            }
            RowLayout {
                visible: !area.hasError && area.aiWorking
                spacing: 6
                Spinner {
                    implicitWidth: 16
                    implicitHeight: 16
                    strokeWidth: 2
                    color: Qt.alpha(Style.primary, 0.8)
                }
                Label {
                    visible: area.resultsLoading
                    text: L10n.tr3("AI分析已完成，正在加载结果...", "AI分析已完成，正在加載結果...", "AI analysis completed, loading results...")
                    font.pixelSize: 12
                    color: Qt.alpha(Style.primary, 0.8)
                }
            }
            IconButton {
                objectName: "sendButton"
                visible: !area.hasError && !area.aiWorking
                enabled: area.hasText
                iconName: "send"
                iconColor: area.hasText ? Style.primary : "grey"
                tip: L10n.tr3("发送", "發送", "Send")
                onClicked: area.trySend()
            }
        }
    }
}
