import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The check-in dialog's stats card: streaks, today's mark and the reward rules.
Rectangle {
    id: card

    required property CheckInDialogState dialogState
    // A count not known yet (nothing loaded) is a dash, not 0.
    function days(count) { return dialogState.hasStatus ? count : "–" }

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: dialogState.todayChecked ? Qt.alpha(Style.primary, 0.12) : Style.surfaceContainer
    border.width: 1
    border.color: dialogState.todayChecked ? Qt.alpha(Style.primary, 0.35) : Style.outlineVariant

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 24
                color: Qt.alpha(Style.primary, 0.15)
                Icon {
                    anchors.centerIn: parent
                    name: "celebration"
                    size: 26
                    color: Style.primary
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    objectName: "checkInStreak"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    text: L10n.tr3("您已连续签到 {n} 天", "您已連續簽到 {n} 天", "You have checked in for {n} consecutive days")
                              .replace("{n}", "<b>" + card.days(card.dialogState.continuousDays) + "</b>")
                    font.pixelSize: 15
                    color: Style.onSurface
                }
                Label {
                    objectName: "checkInBestStreak"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: L10n.tr3("最长连续签到 {n} 天", "最長連續簽到 {n} 天", "Maximum consecutive check-ins: {n} days")
                              .replace("{n}", card.days(card.dialogState.maxContinuousDays))
                    font.pixelSize: 12
                    color: Style.onSurfaceVariant
                }
            }

            Rectangle {
                objectName: "checkInTodayPill"
                visible: card.dialogState.todayChecked
                implicitWidth: pill.implicitWidth + 16
                implicitHeight: pill.implicitHeight + 8
                radius: height / 2
                color: Style.primary
                Row {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check"
                        size: 14
                        color: Style.onPrimary
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr3("今日已签到", "今日已簽到", "Already checked in today")
                        font.pixelSize: 11
                        color: Style.onPrimary
                    }
                }
            }
        }

        Rectangle {
            visible: card.dialogState.hasSettings
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.outlineVariant
        }

        RowLayout {
            visible: card.dialogState.hasSettings
            spacing: 6
            Icon {
                name: "star"
                size: 18
                color: Style.primary
            }
            Label {
                objectName: "checkInRulesHeading"
                text: L10n.tr3("连续签到奖励规则", "連續簽到獎勵規則", "Consecutive Check-in Reward Rules")
                font.pixelSize: 14
                font.bold: true
                color: Style.onSurface
            }
        }

        // The rules table: a header row, then one row per rule in the server's order.
        Rectangle {
            objectName: "checkInRules"
            visible: card.dialogState.hasSettings
            Layout.fillWidth: true
            implicitHeight: table.implicitHeight
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Style.outlineVariant
            clip: true

            ColumnLayout {
                id: table
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 32
                    radius: 8
                    color: Qt.alpha(Style.primary, 0.08)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        Label {
                            Layout.fillWidth: true
                            text: L10n.tr3("连续 1 天", "連續 1 天", "1 consecutive days")
                            font.pixelSize: 12
                            font.bold: true
                            color: Style.onSurfaceVariant
                        }
                        Label {
                            text: L10n.tr3("积分", "積分", "points")
                            font.pixelSize: 12
                            font.bold: true
                            color: Style.onSurfaceVariant
                        }
                    }
                }

                Repeater {
                    model: card.dialogState.rules
                    delegate: Rectangle {
                        id: ruleRow
                        required property var modelData
                        objectName: "checkInRule"
                        Layout.fillWidth: true
                        implicitHeight: 36
                        color: "transparent"
                        Rectangle {
                            anchors.top: parent.top
                            width: parent.width
                            height: 1
                            color: Style.outlineVariant
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 8
                            Rectangle {
                                implicitWidth: 22
                                implicitHeight: 22
                                radius: 11
                                color: Qt.alpha(Style.primary, 0.15)
                                Label {
                                    anchors.centerIn: parent
                                    text: ruleRow.modelData.days
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: Style.primary
                                }
                            }
                            Label {
                                objectName: "checkInRuleDays"
                                Layout.fillWidth: true
                                text: L10n.tr3("连续 {n} 天", "連續 {n} 天", "{n} consecutive days")
                                          .replace("{n}", ruleRow.modelData.days)
                                font.pixelSize: 13
                                color: Style.onSurface
                            }
                            Label {
                                objectName: "checkInRuleCredits"
                                text: L10n.tr3("+{v} 积分", "+{v} 積分", "+{v} points").replace("{v}", ruleRow.modelData.points)
                                font.pixelSize: 13
                                font.bold: true
                                color: Style.primary
                            }
                        }
                    }
                }
            }
        }
    }
}
