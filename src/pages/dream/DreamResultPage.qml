import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The route "/dream-result": one interpretation, polled from its task or read from a
// saved record. Loading, result or error, and the save / history bar.
Page {
    id: page
    objectName: "dreamResultPage"

    // {"requestId", "dreamContent", "name", "gender", "birthDate"} or {"record": ...}.
    property var argument

    readonly property color tertiary: Style.dark ? "#EFB8C8" : "#7D5260"

    background: Rectangle { color: Style.pageBackground }

    DreamResultPageState {
        id: result
        argument: page.argument
    }
    Component.onCompleted: result.start()

    Shortcut { sequences: ["Esc", "Alt+Left", StandardKey.Back]; onActivated: AppNavigator.pop() }

    header: HeaderWithBack {
        title: L10n.tr3("为您解梦", "為您解夢", "Dream Analysis For You")
    }

    // The name and the start of the dream, on the loading and the result view.
    component InfoCard: Rectangle {
        implicitHeight: infoRow.implicitHeight + 32
        radius: 12
        color: Style.surface
        border.width: 1
        border.color: Style.outlineVariant
        RowLayout {
            id: infoRow
            anchors.fill: parent
            anchors.margins: 16
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 48
                implicitHeight: 48
                radius: 24
                color: Style.primaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: "psychology"
                    size: 26
                    color: Style.onPrimaryContainer
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    objectName: "dreamInfoName"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: result.name + "的解梦"
                    font.pixelSize: 17
                    font.bold: true
                    color: Style.onSurface
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "dreamInfoContent"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: result.dreamPreview
                    font.pixelSize: 14
                    color: Style.onSurfaceVariant
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }

    // Error view.
    ColumnLayout {
        objectName: "dreamErrorView"
        visible: result.errorMessage.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 64
            color: Style.error
        }
        Label {
            objectName: "dreamErrorText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: result.errorMessage
            font.pixelSize: 16
            wrapMode: Text.Wrap
            color: Style.onSurface
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            // The poll gave up, the task may still finish: ask for the same task again.
            Button {
                objectName: "dreamErrorRetry"
                visible: result.canRetry
                text: L10n.tr3("重试", "重試", "Retry")
                flat: true
                Material.foreground: Style.primary
                onClicked: result.retry()
            }
            Button {
                objectName: "dreamErrorBack"
                text: "返回"
                highlighted: true
                Material.accent: Style.primary
                onClicked: AppNavigator.pop()
            }
        }
    }

    // Loading view.
    ColumnLayout {
        objectName: "dreamLoadingView"
        visible: result.errorMessage.length === 0 && result.loading
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 720)
        spacing: 20
        InfoCard { Layout.fillWidth: true }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 24
            horizontalAlignment: Text.AlignHCenter
            text: "正在解析您的梦境..."
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Style.onSurface
        }
        Rectangle {
            objectName: "dreamProgressBar"
            Layout.fillWidth: true
            implicitHeight: 8
            radius: 4
            color: Qt.alpha(Style.primary, 0.18)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, result.progress))
                height: parent.height
                radius: 4
                color: Style.primary
            }
        }
        Label {
            objectName: "dreamProgressText"
            Layout.alignment: Qt.AlignHCenter
            text: Math.floor(result.progress * 100) + "%"
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Style.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "请稍候，我们正在为您解读梦境内容..."
            font.pixelSize: 14
            wrapMode: Text.Wrap
            color: Style.onSurfaceVariant
        }
    }

    // Result view.
    Flickable {
        id: scroller
        objectName: "dreamResultView"
        visible: result.errorMessage.length === 0 && !result.loading
        anchors.fill: parent
        clip: true
        contentHeight: resultColumn.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: resultColumn
            width: Math.min(scroller.width - 48, 720)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 16
            InfoCard { Layout.fillWidth: true }
            Rectangle {
                objectName: "dreamMarkdownCard"
                visible: result.resultText.length > 0
                Layout.fillWidth: true
                implicitHeight: markdown.implicitHeight + 40
                radius: 12
                color: Style.surface
                border.width: 1
                border.color: Style.outlineVariant
                MarkdownText {
                    id: markdown
                    objectName: "dreamMarkdown"
                    x: 20
                    y: 20
                    width: parent.width - 40
                    preset: "dream"
                    text: result.resultText
                }
            }
            Label {
                objectName: "dreamNoData"
                visible: result.resultText.length === 0
                Layout.fillWidth: true
                Layout.topMargin: 32
                horizontalAlignment: Text.AlignHCenter
                text: "暂无数据"
                font.pixelSize: 16
                color: Style.onSurfaceVariant
            }
        }
    }

    footer: Rectangle {
        visible: !result.loading
        implicitHeight: visible ? 72 : 0
        color: Style.surface
        Rectangle {
            width: parent.width
            height: 1
            color: Style.outlineVariant
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 16
            Button {
                id: saveButton
                objectName: "dreamSave"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 48
                enabled: !result.loading && result.hasResult
                onClicked: result.saveResult()
                background: Rectangle {
                    radius: 24
                    color: !saveButton.enabled ? Qt.alpha(Style.primary, 0.4)
                           : result.saved ? page.tertiary : Style.primary
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    Icon {
                        name: result.saved ? "check" : "save"
                        size: 20
                        color: Style.dark ? "#1C1B1F" : "white"
                    }
                    Label {
                        text: L10n.tr3("保存结果", "保存結果", "Save Result")
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: Style.dark ? "#1C1B1F" : "white"
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            Button {
                id: historyButton
                objectName: "dreamViewHistory"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 48
                onClicked: result.showHistory()
                background: Rectangle {
                    radius: 24
                    color: historyButton.hovered ? Qt.alpha(Style.primary, 0.08) : "transparent"
                    border.width: 1
                    border.color: Style.primary
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    Icon {
                        name: "history"
                        size: 20
                        color: Style.primary
                    }
                    Label {
                        text: L10n.tr3("查看历史", "查看歷史", "View History")
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: Style.primary
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
