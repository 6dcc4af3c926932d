import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The account dialog: who is signed in, credits, membership and its benefits, logout
// and (when the server allows it) account deletion. Opened through MemberCenter.show().
AppDialog {
    id: dialog
    objectName: "memberCenterDialog"

    property bool canDeleteAccount: false
    readonly property color disabledColor: Qt.alpha(Style.onSurface, 0.38)
    readonly property color cardColor: Style.dark ? Style.surfaceContainerHighest : Style.surfaceContainer

    width: 500
    height: Math.min(implicitHeight, (parent ? parent.height : 800) - 48)

    MemberCenterDialogState {
        id: state
        canDeleteAccount: dialog.canDeleteAccount
        onCloseRequested: dialog.close()
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: dialog.cardColor
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
        }
    }

    component BenefitItem: RowLayout {
        id: benefit
        property string iconName
        property string text
        property bool active
        spacing: 12
        Icon {
            name: benefit.iconName
            size: 22
            color: benefit.active ? Style.primary : dialog.disabledColor
        }
        Label {
            Layout.fillWidth: true
            text: benefit.text
            font.pixelSize: 15
            color: benefit.active ? Style.onSurface : dialog.disabledColor
            elide: Text.ElideRight
        }
        Icon {
            objectName: benefit.objectName + "Mark"
            name: benefit.active ? "check_circle" : "cancel"
            size: 22
            color: benefit.active ? Style.primary : dialog.disabledColor
        }
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: body
            width: scroller.width
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                UserAvatar {
                    objectName: "memberAvatar"
                    implicitWidth: 60
                    implicitHeight: 60
                    fill: Style.primaryContainer
                    Icon {
                        objectName: "memberAvatarFallback"
                        anchors.centerIn: parent
                        name: "person"
                        size: 36
                        color: Style.onPrimaryContainer
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Label {
                            objectName: "memberName"
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: UserProvider.hasUserName ? UserProvider.userName : L10n.tr3("访客", "訪客", "Guest")
                            font.pixelSize: 22
                            font.weight: Font.Medium
                            color: Style.onSurface
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            implicitWidth: pill.implicitWidth + 16
                            implicitHeight: 30
                            radius: 15
                            color: Style.primaryContainer
                            RowLayout {
                                id: pill
                                anchors.centerIn: parent
                                spacing: 4
                                Icon {
                                    name: "star"
                                    size: 16
                                    color: "#F9A825"
                                }
                                Label {
                                    objectName: "memberIntegral"
                                    text: String(UserProvider.integral)
                                    font.pixelSize: 14
                                    font.bold: true
                                    color: Style.onPrimaryContainer
                                }
                                Item {
                                    implicitWidth: 22
                                    implicitHeight: 22
                                    ToolButton {
                                        objectName: "memberRefresh"
                                        anchors.centerIn: parent
                                        visible: !state.refreshing
                                        width: 28
                                        height: 28
                                        padding: 0
                                        contentItem: Icon {
                                            name: "refresh"
                                            size: 18
                                            color: Style.onPrimaryContainer
                                        }
                                        onClicked: state.refresh()
                                    }
                                    BusyIndicator {
                                        anchors.centerIn: parent
                                        visible: state.refreshing
                                        running: visible
                                        width: 18
                                        height: 18
                                        padding: 0
                                    }
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "memberEmail"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: UserProvider.email
                        font.pixelSize: 14
                        color: Style.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
            }

            Card {
                Label {
                    text: L10n.tr3("会员等级", "會員等級", "Member Level")
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Style.onSurface
                }
                RowLayout {
                    spacing: 12
                    Icon {
                        name: "workspace_premium"
                        size: 32
                        color: Style.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "memberLevel"
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: UserProvider.memberLevel.length > 0 ? UserProvider.memberLevel
                                                                      : L10n.tr3("免费会员", "免費會員", "Free Member")
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: Style.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "memberExpiry"
                            Layout.fillWidth: true
                            text: L10n.tr3("有效期至", "有效期至", "Valid Until") + ": "
                                  + (UserProvider.memberExpiry.length > 0 ? UserProvider.memberExpiry
                                                                          : L10n.tr3("永久有效", "永久有效", "Unlimited"))
                            font.pixelSize: 13
                            color: Style.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Card {
                Label {
                    text: L10n.tr3("会员权益", "會員權益", "Member Benefits")
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Style.onSurface
                }
                BenefitItem {
                    objectName: "benefitUnlimitedChat"
                    Layout.fillWidth: true
                    iconName: "chat"
                    text: L10n.tr3("无限对话", "無限對話", "Unlimited Chat")
                    active: UserProvider.hasUnlimitedChat
                }
                BenefitItem {
                    objectName: "benefitAdvancedFeatures"
                    Layout.fillWidth: true
                    iconName: "auto_awesome"
                    text: L10n.tr3("高级功能", "高級功能", "Advanced Features")
                    active: UserProvider.hasAdvancedFeatures
                }
                BenefitItem {
                    objectName: "benefitPrioritySupport"
                    Layout.fillWidth: true
                    iconName: "support_agent"
                    text: L10n.tr3("优先支持", "優先支持", "Priority Support")
                    active: UserProvider.hasPrioritySupport
                }
            }
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.top: parent.top
            spacing: 8
            Button {
                objectName: "memberLogout"
                flat: true
                font.pixelSize: 14
                text: L10n.tr3("退出登录", "退出登錄", "Logout")
                Material.foreground: Style.primary
                onClicked: state.logout()
            }
            Button {
                objectName: "memberDeleteAccount"
                visible: state.canDeleteAccount
                font.pixelSize: 14
                text: L10n.tr3("注销删除用户", "註銷刪除用戶", "Delete Account")
                Material.background: Style.error
                Material.foreground: Style.dark ? "#601410" : "white"
                onClicked: state.deleteAccount()
            }
            Button {
                objectName: "memberClose"
                flat: true
                font.pixelSize: 14
                text: L10n.tr3("关闭", "關閉", "Close")
                Material.foreground: Style.primary
                onClicked: dialog.close()
            }
        }
    }
}
