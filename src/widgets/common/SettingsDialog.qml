import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Theme and language choices; each takes effect (and is saved) when pressed.
AppDialog {
    id: dialog
    objectName: "settingsDialog"

    // Colours follow what is shown (also in system mode), so labels stay readable on a dark system.
    readonly property bool darkMode: ThemeProvider.isDarkMode
    readonly property color fullColor: darkMode ? "white" : "black"
    readonly property color dimColor: darkMode ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0, 0, 0, 0.54)
    readonly property color sectionColor: darkMode ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.87)
    readonly property color boxColor: darkMode ? "#303030" : "#F5F5F5"

    width: 360

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: L10n.tr3("语言设置", "語言設置", "Language Settings")
                font.pixelSize: 22
                font.bold: true
                color: dialog.fullColor
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "settingsClose"
                text: "✕"
                font.pixelSize: 18
                Material.foreground: dialog.fullColor
                onClicked: dialog.close()
            }
        }

        Label {
            Layout.topMargin: 24
            text: L10n.tr3("主题设置", "主題設置", "Theme Settings")
            font.pixelSize: 16
            font.weight: Font.Medium
            color: dialog.sectionColor
        }

        Rectangle {
            Layout.topMargin: 16
            Layout.fillWidth: true
            implicitHeight: themeRow.implicitHeight + 16
            radius: 8
            color: dialog.boxColor
            Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }

            RowLayout {
                id: themeRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

                Repeater {
                    model: [
                        { mode: 1, icon: "☀", name: L10n.tr3("浅色主题", "淺色主題", "Light Theme"), key: "themeLight" },
                        { mode: 2, icon: "☾", name: L10n.tr3("深色主题", "深色主題", "Dark Theme"), key: "themeDark" }
                    ]
                    delegate: ItemDelegate {
                        id: option
                        required property var modelData
                        readonly property bool marked: ThemeProvider.themeMode === modelData.mode

                        objectName: modelData.key
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: optionColumn.implicitHeight + 16
                        background: Rectangle {
                            radius: 8
                            color: option.marked ? (dialog.darkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06))
                                                 : option.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"
                        }
                        contentItem: Column {
                            id: optionColumn
                            spacing: 4
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: option.modelData.icon
                                font.pixelSize: 24
                                color: option.marked ? dialog.fullColor : dialog.dimColor
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: option.modelData.name
                                font.pixelSize: 12
                                font.weight: option.marked ? Font.Medium : Font.Normal
                                color: option.marked ? dialog.fullColor : dialog.dimColor
                            }
                        }
                        onClicked: ThemeProvider.setThemeModeInt(modelData.mode)
                    }
                }
            }
        }

        Label {
            Layout.topMargin: 24
            text: L10n.tr3("语言设置", "語言設置", "Language Settings")
            font.pixelSize: 16
            font.weight: Font.Medium
            color: dialog.sectionColor
        }

        Rectangle {
            Layout.topMargin: 16
            Layout.fillWidth: true
            implicitHeight: languageColumn.implicitHeight
            radius: 8
            color: dialog.boxColor
            Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
            clip: true

            ColumnLayout {
                id: languageColumn
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                Repeater {
                    model: [
                        { flag: "🇨🇳", name: L10n.tr3("简体中文", "简体中文", "Simplified Chinese"), lang: "zh", region: "", key: "languageZh" },
                        { flag: "🇭🇰", name: L10n.tr3("繁体中文", "繁體中文", "Traditional Chinese"), lang: "zh", region: "Hant", key: "languageZhHant" },
                        { flag: "🇺🇸", name: "English", lang: "en", region: "", key: "languageEn" }
                    ]
                    delegate: ColumnLayout {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool marked: modelData.lang === "en"
                            ? LocaleProvider.languageCode === "en"
                            : LocaleProvider.languageCode === "zh" && LocaleProvider.region === modelData.region

                        spacing: 0
                        Layout.fillWidth: true

                        Rectangle {
                            visible: row.index > 0
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: dialog.darkMode ? "#555555" : "#E0E0E0"
                        }
                        ItemDelegate {
                            objectName: row.modelData.key
                            Layout.fillWidth: true
                            leftPadding: 16
                            rightPadding: 16
                            contentItem: RowLayout {
                                spacing: 12
                                Label {
                                    text: row.modelData.flag
                                    font.pixelSize: 20
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    elide: Text.ElideRight
                                    font.pixelSize: 14
                                    font.weight: row.marked ? Font.Medium : Font.Normal
                                    color: row.marked ? dialog.fullColor : dialog.dimColor
                                }
                                Label {
                                    visible: row.marked
                                    text: "✓"
                                    font.pixelSize: 20
                                    color: dialog.darkMode ? "white" : "#6200EE"
                                }
                            }
                            onClicked: LocaleProvider.setLocale(row.modelData.lang, row.modelData.region)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "settingsCancel"
                flat: true
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: dialog.darkMode ? "#D0BCFF" : "#6200EE"
                onClicked: dialog.close()
            }
            Button {
                objectName: "settingsConfirm"
                text: L10n.tr3("确定", "確定", "Confirm")
                Material.background: "#6200EE"
                Material.foreground: "white"
                onClicked: dialog.close()
            }
        }
    }
}
