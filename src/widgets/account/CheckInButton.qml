import Lumora
import QtQuick
import QtQuick.Controls

// The header's round check-in button; marked once today is checked in.
RoundButton {
    id: button

    property bool checkedToday: false

    implicitWidth: 28
    implicitHeight: 28
    padding: 0
    flat: true
    background: Rectangle {
        radius: width / 2
        color: button.checkedToday ? Qt.alpha(Style.primary, 0.3) : Qt.alpha(Style.onPrimary, 0.1)
        border.width: button.checkedToday ? 1 : 0
        border.color: Qt.alpha(Style.onPrimary, 0.5)
    }
    contentItem: Icon {
        name: "calendar_today"
        size: 16
        color: Style.onPrimary
    }
    ToolTip.visible: hovered
    ToolTip.text: checkedToday ? L10n.tr3("今日已签到", "今日已簽到", "Already checked in today")
                               : L10n.tr3("每日签到", "每日簽到", "Daily Check-In")
    ToolTip.delay: 500
    onClicked: AppNavigator.openDialog("CheckInDialog")
}
