import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Top bar of the sub-pages opened over the home page: back, title, credits,
// refresh, check-in and avatar.
Rectangle {
    id: bar

    property string title

    objectName: "headerWithBack"
    implicitHeight: 56
    color: Style.surface
    Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }

    HeaderWithBackState {
        id: state
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 16
        spacing: 0

        IconButton {
            objectName: "backButton"
            iconName: "arrow_back"
            tip: L10n.tr3("返回", "返回", "Go Back")
            onClicked: AppNavigator.pop()
        }
        Label {
            textFormat: Text.PlainText
            Layout.leftMargin: 8
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Style.onSurface
        }
        Rectangle {
            objectName: "creditsChip"
            implicitWidth: chipRow.implicitWidth + 20
            implicitHeight: 26
            radius: 12
            color: Qt.alpha(Style.secondaryContainer, 0.5)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Icon {
                    name: "star"
                    size: 16
                    color: "#FFC107"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(UserProvider.integral)
                    font.pixelSize: 12
                    font.bold: true
                    color: Style.primary
                }
            }
        }
        IconButton {
            objectName: "refreshCreditsButton"
            Layout.leftMargin: 8
            iconName: "refresh"
            iconColor: "#9E9E9E"
            tip: L10n.tr3("刷新", "刷新", "Refresh")
            onClicked: state.refresh()
        }
        IconButton {
            objectName: "subCheckInButton"
            Layout.leftMargin: 8
            iconName: "calendar_today"
            iconColor: bar.checkedToday ? "#FFC107" : "#9E9E9E"
            tip: bar.checkedToday ? L10n.tr3("今日已签到", "今日已簽到", "Already checked in today")
                                  : L10n.tr3("每日签到", "每日簽到", "Daily Check-In")
            onClicked: AppNavigator.openDialog("CheckInDialog")
        }
        RoundButton {
            id: avatarButton
            objectName: "subAvatarButton"
            Layout.leftMargin: 8
            implicitWidth: 28
            implicitHeight: 28
            padding: 0
            flat: true
            background: Item {}
            contentItem: UserAvatar {
                fill: Style.primaryContainer
                borderColor: Qt.alpha(Style.primary, 0.2)
                borderWidth: 1
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: UserProvider.userName.length > 0 ? UserProvider.userName.charAt(0) : "U"
                    font.pixelSize: 14
                    font.bold: true
                    color: Style.onPrimaryContainer
                }
            }
            onClicked: MemberCenter.show(avatarButton)
        }
    }

    readonly property bool checkedToday: CheckInProvider.todayChecked
}
