import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// The home page's top bar: title, the user's name and credits, member centre,
// check-in, theme, language and settings.
Rectangle {
    id: header

    objectName: "header"
    implicitHeight: 40
    color: Style.primary
    Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 0

        Label {
            text: L10n.tr3("露摩 AI", "露摩 AI", "Lumora Ai")
            font.pixelSize: 16
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
            color: Style.onPrimary
        }
        Label {
            Layout.leftMargin: 8
            Layout.fillWidth: true
            text: L10n.tr3("道教文化研究与共享", "道教文化研究與共享", "Taoist Culture Research and Sharing")
            font.pixelSize: 14
            font.letterSpacing: 0.3
            opacity: 0.85
            elide: Text.ElideRight
            color: Style.onPrimary
        }

        // User area.
        RowLayout {
            spacing: 0
            visible: UserProvider.isLoggedIn
            Label {
                objectName: "headerUserName"
                textFormat: Text.PlainText
                text: UserProvider.hasUserName ? UserProvider.userName : L10n.tr3("访客", "訪客", "Guest")
                font.pixelSize: 14
                color: Style.onPrimary
                elide: Text.ElideRight
                Layout.maximumWidth: 160
            }
            Icon {
                Layout.leftMargin: 8
                name: "star"
                size: 16
                color: Style.onPrimary
            }
            Label {
                objectName: "headerIntegral"
                Layout.leftMargin: 2
                text: String(UserProvider.integral)
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Style.onPrimary
            }
            Item { implicitWidth: 16 }
        }
        RoundButton {
            id: memberButton
            objectName: "memberCenterButton"
            implicitWidth: 28
            implicitHeight: 28
            padding: 0
            flat: true
            background: Item {}
            contentItem: UserAvatar {
                fill: Qt.alpha(Style.onPrimary, 0.1)
                Icon {
                    anchors.centerIn: parent
                    name: "account_circle"
                    size: 18
                    color: Style.onPrimary
                }
            }
            ToolTip.visible: hovered
            ToolTip.text: L10n.tr3("会员中心", "會員中心", "Member Center")
            ToolTip.delay: 500
            onClicked: MemberCenter.show(memberButton)
        }
        RowLayout {
            spacing: 0
            visible: UserProvider.isLoggedIn
            Item { implicitWidth: 16 }
            CheckInButton {
                objectName: "checkInButton"
                checkedToday: CheckInProvider.todayChecked
            }
        }

        Item { implicitWidth: 20 }
        IconButton {
            objectName: "themeButton"
            implicitWidth: 32
            implicitHeight: 32
            iconColor: Style.onPrimary
            iconName: ThemeProvider.themeMode === 2 ? "light_mode" : "dark_mode"
            onClicked: ThemeProvider.setThemeModeInt(ThemeProvider.themeMode === 2 ? 1 : 2)
        }
        Item { implicitWidth: 20 }
        IconButton {
            id: languageButton
            objectName: "languageButton"
            implicitWidth: 32
            implicitHeight: 32
            iconColor: Style.onPrimary
            iconName: "language"
            onClicked: languageMenu.open()
            Menu {
                id: languageMenu
                objectName: "languageMenu"
                // Right-aligned under the button: the bar's right end is near the window's edge.
                x: languageButton.width - width
                y: languageButton.height
                // As wide as its longest label, so no language name is cut.
                width: Math.max(180, languageZh.implicitWidth, languageZhHant.implicitWidth,
                                languageEn.implicitWidth) + leftPadding + rightPadding
                Material.elevation: 3
                background: Rectangle {
                    radius: 8
                    color: Style.dark ? "#2B2930" : "#FFFFFF"
                    Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
                    layer.enabled: true
                    layer.effect: ElevationEffect { elevation: 3 }
                }
                MenuItem {
                    id: languageZh
                    objectName: "languageZh"
                    text: L10n.tr3("简体中文", "简体中文", "Simplified Chinese")
                    onTriggered: LocaleProvider.setLocale("zh", "")
                }
                MenuItem {
                    id: languageZhHant
                    objectName: "languageZhHant"
                    text: L10n.tr3("繁体中文", "繁體中文", "Traditional Chinese")
                    onTriggered: LocaleProvider.setLocale("zh", "Hant")
                }
                MenuItem {
                    id: languageEn
                    objectName: "languageEn"
                    text: "English"
                    onTriggered: LocaleProvider.setLocale("en", "")
                }
            }
        }
        Item { implicitWidth: 20 }
        IconButton {
            objectName: "settingsButton"
            implicitWidth: 32
            implicitHeight: 32
            iconColor: Style.onPrimary
            iconName: "settings"
            onClicked: AppNavigator.openDialog("SettingsDialog")
        }
    }
}
