import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// This month's check-ins, Sunday first. Checked days are filled, today is outlined.
Column {
    id: grid

    required property CheckInDialogState dialogState
    readonly property real cellSize: Math.floor((width - 6 * 4) / 7)

    spacing: 8

    // Today's cell, or null while the month is not laid out.
    function todayCell() {
        for (let i = 0; i < days.count; ++i) {
            const cell = days.itemAt(i)
            if (cell && cell.today)
                return cell
        }
        return null
    }

    Row {
        spacing: 4
        Repeater {
            // The same in every UI language.
            model: ["日", "一", "二", "三", "四", "五", "六"]
            Label {
                required property string modelData
                width: grid.cellSize
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                font.pixelSize: 12
                font.bold: true
                color: Style.onSurfaceVariant
            }
        }
    }

    Grid {
        objectName: "checkInCalendar"
        columns: 7
        spacing: 4

        Repeater {
            id: days
            model: grid.dialogState.calendar
            delegate: Item {
                id: cell
                required property int day
                required property bool checked
                required property bool today
                readonly property bool marked: checked || today

                objectName: day > 0 ? "checkInDay" + day : "checkInBlank"
                width: grid.cellSize
                height: grid.cellSize

                // Light shadow under checked days and today.
                Rectangle {
                    visible: cell.day > 0 && cell.marked
                    anchors.fill: face
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    radius: face.radius
                    color: Qt.rgba(0, 0, 0, Style.dark ? 0.3 : 0.1)
                }
                Rectangle {
                    id: face
                    visible: cell.day > 0
                    anchors.fill: parent
                    radius: 8
                    color: cell.checked ? Style.primary : cell.today ? Style.primaryContainer : Style.surface
                    border.width: cell.checked ? 0 : cell.today ? 1.5 : 1
                    border.color: cell.today ? Style.primary : Qt.alpha(Style.outline, 0.25)
                    Behavior on color {
                        ColorAnimation { duration: grid.dialogState.colourAnimationMs }
                    }
                    Label {
                        anchors.centerIn: parent
                        text: cell.day
                        font.pixelSize: 12
                        font.bold: cell.marked
                        color: cell.checked ? Style.onPrimary : cell.today ? Style.primary : Style.onSurface
                        Behavior on color {
                            ColorAnimation { duration: grid.dialogState.colourAnimationMs }
                        }
                    }
                }
                // A tiny white badge with a check at the top right of a checked day.
                Rectangle {
                    visible: cell.day > 0 && cell.checked
                    width: 12
                    height: 12
                    radius: 6
                    x: parent.width - width - 2
                    y: 2
                    color: "white"
                    Icon {
                        anchors.centerIn: parent
                        name: "check"
                        size: 10
                        // The seed stays dark enough on white in both themes.
                        color: Style.seed
                    }
                }
            }
        }
    }
}
