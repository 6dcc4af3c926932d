import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Daily check-in: the streak, the reward rules, this month's calendar and the
// check-in button. All decisions live in CheckInDialogState.
AppDialog {
    id: dialog
    objectName: "checkInDialog"

    readonly property CheckInDialogState dialogState: CheckInDialogState {
        windowWidth: dialog.parent ? dialog.parent.width : 0
        windowHeight: dialog.parent ? dialog.parent.height : 0
    }

    width: dialogState.dialogWidth
    height: Math.min(implicitHeight, dialogState.maxDialogHeight)
    // The Material dialog sets its own top padding; the header bar runs edge to edge.
    padding: 0
    topPadding: 0
    bottomPadding: 0

    // The status and settings are fetched again each time the dialog opens.
    onOpened: {
        dialogState.refresh()
        Qt.callLater(revealToday)
    }

    // Scrolls just far enough that today's cell shows above the button: on a
    // window of laptop height the month runs below the fold.
    function revealToday() {
        const cell = calendar.todayCell()
        const flick = scroll.contentItem
        if (!cell || !flick || flick.height <= 0)
            return
        const top = cell.mapToItem(body, 0, 0).y
        const bottom = top + cell.height + 16
        if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.max(0, Math.min(bottom - flick.height, flick.contentHeight - flick.height))
        else if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 16)
    }

    background: Item {
        // A soft shadow: a few widening, fading outlines under the card.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 3
                anchors.bottomMargin: -(index + 1) * 2 - 3
                radius: 12 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(0, 0, 0, 0.08 - index * 0.018)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Style.dark ? "#2B2930" : "#FFFFFF"
            Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
        }
    }

    contentItem: Item {
        objectName: "checkInDialogContent"
        implicitWidth: dialog.dialogState.dialogWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 0

            // Header bar: primary, rounded on top only.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 12
                color: Style.primary
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.radius
                    color: parent.color
                }
                Label {
                    objectName: "checkInTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr3("每日签到", "每日簽到", "Daily Check-In")
                    color: Style.onPrimary
                    font.pixelSize: 18
                    font.bold: true
                }
                ToolButton {
                    objectName: "checkInClose"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Icon {
                        name: "close"
                        size: 20
                        color: Style.onPrimary
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.tr3("关闭", "關閉", "Close")
                    ToolTip.delay: 500
                    onClicked: dialog.close()
                }
            }

            // A failed refresh is said, not shown as a streak of 0 days; what was
            // known before stays below.
            Rectangle {
                objectName: "checkInLoadFailed"
                visible: dialog.dialogState.refreshFailed
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                implicitHeight: failedRow.implicitHeight + 16
                radius: 8
                color: Qt.alpha(Style.error, 0.12)
                RowLayout {
                    id: failedRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    spacing: 8
                    Icon {
                        name: "error_outline"
                        size: 20
                        color: Style.error
                    }
                    Label {
                        objectName: "checkInLoadFailedText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: L10n.tr3("签到信息加载失败", "簽到信息加載失敗", "Could not load your check-in status")
                        color: Style.error
                    }
                    Button {
                        objectName: "checkInLoadRetry"
                        // Without any status the check-in button itself asks again.
                        visible: dialog.dialogState.buttonState !== CheckInDialogState.LoadFailed
                        flat: true
                        text: L10n.tr3("重试", "重試", "Retry")
                        enabled: dialog.dialogState.sessionUsable
                        Material.foreground: Style.error
                        onClicked: dialog.dialogState.refresh()
                    }
                }
            }

            ScrollView {
                id: scroll
                objectName: "checkInScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: body.implicitHeight
                contentWidth: availableWidth
                clip: true
                onHeightChanged: if (dialog.opened) Qt.callLater(dialog.revealToday)

                ColumnLayout {
                    id: body
                    width: scroll.availableWidth
                    spacing: 0
                    // The status and rules arrive after opening and push the month down.
                    onImplicitHeightChanged: if (dialog.opened) Qt.callLater(dialog.revealToday)

                    CheckInStatsCard {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        dialogState: dialog.dialogState
                    }

                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        spacing: 8
                        Icon {
                            name: "calendar_month"
                            size: 18
                            color: Style.primary
                        }
                        Label {
                            objectName: "checkInMonthHeading"
                            text: L10n.tr3("本月签到记录", "本月簽到記錄", "Monthly Check-in Record")
                            font.pixelSize: 15
                            font.bold: true
                            color: Style.onSurface
                        }
                    }

                    CheckInCalendarGrid {
                        id: calendar
                        Layout.fillWidth: true
                        Layout.margins: 16
                        dialogState: dialog.dialogState
                    }
                }
            }

            Button {
                id: checkInButton
                objectName: "checkInSubmit"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: dialog.dialogState.showDailyReward ? 4 : 16
                implicitHeight: 44
                topInset: 0
                bottomInset: 0
                readonly property int mode: dialog.dialogState.buttonState
                enabled: dialog.dialogState.buttonEnabled
                text: mode === CheckInDialogState.CheckedToday ? L10n.tr3("今日已签到", "今日已簽到", "Already checked in today")
                    : mode === CheckInDialogState.LoadFailed ? L10n.tr3("重试", "重試", "Retry")
                    : mode === CheckInDialogState.Busy ? L10n.tr3("正在加载...", "正在加載...", "Loading...")
                    : L10n.tr3("立即签到", "立即簽到", "Check In Now")
                highlighted: true
                onClicked: dialog.dialogState.pressButton()

                contentItem: Item {
                    implicitHeight: 24
                    BusyIndicator {
                        objectName: "checkInProgress"
                        anchors.centerIn: parent
                        visible: checkInButton.mode === CheckInDialogState.Busy
                        running: visible
                        width: 26
                        height: 26
                        padding: 1
                        Material.accent: Style.primary
                    }
                    Row {
                        anchors.centerIn: parent
                        visible: checkInButton.mode !== CheckInDialogState.Busy
                        spacing: 6
                        Icon {
                            visible: checkInButton.mode === CheckInDialogState.CheckedToday
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check_circle"
                            size: 18
                            color: buttonLabel.color
                        }
                        Label {
                            id: buttonLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: checkInButton.text
                            font.pixelSize: 15
                            font.bold: true
                            color: checkInButton.enabled ? Style.onPrimary : Qt.alpha(Style.onSurface, 0.5)
                        }
                    }
                }
            }

            Label {
                objectName: "checkInDailyReward"
                visible: dialog.dialogState.showDailyReward
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                text: L10n.tr3("每日签到奖励 {n} 积分", "每日簽到獎勵 {n} 積分", "Daily check-in reward: {n} points")
                          .replace("{n}", dialog.dialogState.dailyReward)
                font.pixelSize: 12
                color: Style.onSurfaceVariant
            }
        }

        // Success: a large check mark that scales in over the dialog for a while.
        Rectangle {
            id: overlay
            objectName: "checkInSuccessOverlay"
            anchors.centerIn: parent
            width: 112
            height: 112
            radius: width / 2
            color: Style.primary
            visible: dialog.dialogState.overlayVisible
            scale: 0
            Icon {
                anchors.centerIn: parent
                name: "check"
                size: 72
                color: Style.onPrimary
            }
            onVisibleChanged: {
                scaleIn.stop()
                overlay.scale = 0
                if (visible)
                    scaleIn.start()
            }
        }
        NumberAnimation {
            id: scaleIn
            target: overlay
            property: "scale"
            from: 0
            to: 1
            duration: dialog.dialogState.successAnimationMs
            // Overshoots at both ends.
            easing.type: Easing.InOutBack
        }
    }
}
