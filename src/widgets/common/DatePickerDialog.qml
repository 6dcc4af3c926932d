import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Picks a calendar day between firstDate and lastDate (texts "yyyy-MM-dd");
// answers the chosen day in the same form. The month title opens a year list,
// since a birth date is often decades away from today.
AppDialog {
    id: dialog
    objectName: "datePickerDialog"

    header: null
    padding: 0
    topPadding: 0
    bottomPadding: 0
    width: 360

    property string selectedDate
    property string firstDate: "1900-01-01"
    property string lastDate: "2100-01-01"

    readonly property bool english: LocaleProvider.uiLanguage === 2
    readonly property var calendarLocale: Qt.locale(english ? "en_US" : (LocaleProvider.uiLanguage === 1 ? "zh_TW" : "zh_CN"))

    // Dates are handled as {y, m (0-11), d}: JS Date objects shift with the time zone.
    function parse(text) {
        const p = text.split("-")
        return { y: parseInt(p[0]), m: parseInt(p[1]) - 1, d: parseInt(p[2]) }
    }
    function key(v) { return v.y * 10000 + v.m * 100 + v.d }
    function pad(n) { return n < 10 ? "0" + n : "" + n }
    function text(v) { return v.y + "-" + pad(v.m + 1) + "-" + pad(v.d) }
    function daysIn(y, m) { return new Date(y, m + 1, 0).getDate() }
    function inRange(v) { return key(v) >= key(first) && key(v) <= key(last) }

    readonly property var first: parse(firstDate)
    readonly property var last: parse(lastDate)
    property var chosen: parse(selectedDate.length > 0 ? selectedDate : firstDate)
    property int shownYear: chosen.y
    property int shownMonth: chosen.m
    property bool pickingYear: false
    // Typing the date instead: quicker for a birthday decades back.
    property bool typing: false
    property string typedError

    // "yyyy-MM-dd" (or with "/" or ".") -> a date in range, or null.
    function parseTyped(value) {
        const m = value.trim().match(/^(\d{4})[-\/.](\d{1,2})[-\/.](\d{1,2})$/)
        if (!m)
            return null
        const v = { y: parseInt(m[1]), m: parseInt(m[2]) - 1, d: parseInt(m[3]) }
        if (v.m < 0 || v.m > 11 || v.d < 1 || v.d > daysIn(v.y, v.m) || !inRange(v))
            return null
        return v
    }
    function accept() {
        if (typing) {
            const v = parseTyped(typedField.text)
            if (!v) {
                typedError = L10n.tr3("日期无效", "日期無效", "Invalid date")
                typedField.forceActiveFocus()
                typedField.selectAll()
                return
            }
            chosen = v
        }
        finish(text(chosen))
    }

    function monthTitle(y, m) {
        return english ? calendarLocale.standaloneMonthName(m, Locale.LongFormat) + " " + y : y + "年" + (m + 1) + "月"
    }
    function dayTitle(v) {
        return english ? calendarLocale.standaloneMonthName(v.m, Locale.ShortFormat) + " " + v.d + ", " + v.y
                       : v.y + "年" + (v.m + 1) + "月" + v.d + "日"
    }
    function step(months) {
        let m = shownMonth + months, y = shownYear
        while (m < 0) { m += 12; y -= 1 }
        while (m > 11) { m -= 12; y += 1 }
        if (y < first.y || y > last.y)
            return
        shownYear = y
        shownMonth = m
    }
    // Arrow keys walk the days (a week up or down) within the allowed range.
    function moveDays(n) {
        // UTC: local dates jump at daylight-saving changes.
        const t = new Date(Date.UTC(chosen.y, chosen.m, chosen.d + n))
        const v = { y: t.getUTCFullYear(), m: t.getUTCMonth(), d: t.getUTCDate() }
        if (!inRange(v))
            return
        chosen = v
        shownYear = v.y
        shownMonth = v.m
    }
    function chooseYear(y) {
        shownYear = y
        // Keep the day where the month allows it.
        const d = Math.min(chosen.d, daysIn(y, chosen.m))
        const v = { y: y, m: chosen.m, d: d }
        if (inRange(v))
            chosen = v
        shownMonth = chosen.m
        pickingYear = false
    }

    contentItem: ColumnLayout {
        spacing: 0
        // Keys land here while no field or button has the focus: Enter accepts.
        focus: true
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        Keys.onLeftPressed: dialog.moveDays(-1)
        Keys.onRightPressed: dialog.moveDays(1)
        Keys.onUpPressed: dialog.moveDays(-7)
        Keys.onDownPressed: dialog.moveDays(7)

        // The chosen day, large, on the primary container.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 96
            radius: 12
            color: Style.primaryContainer
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 12
                color: parent.color
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 4
                Label {
                    text: L10n.tr3("选择日期", "選擇日期", "Select date")
                    font.pixelSize: 13
                    color: Style.onPrimaryContainer
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "datePickerTitle"
                        Layout.fillWidth: true
                        text: dialog.dayTitle(dialog.chosen)
                        font.pixelSize: 28
                        color: Style.onPrimaryContainer
                    }
                    IconButton {
                        objectName: "datePickerMode"
                        focusPolicy: Qt.TabFocus
                        iconName: dialog.typing ? "calendar_today" : "edit"
                        iconSize: 20
                        iconColor: Style.onPrimaryContainer
                        tip: dialog.typing ? L10n.tr3("切换到日历", "切換到日曆", "Switch to calendar")
                                           : L10n.tr3("切换到输入", "切換到輸入", "Switch to input")
                        onClicked: {
                            dialog.typing = !dialog.typing
                            dialog.typedError = ""
                            if (dialog.typing) {
                                typedField.text = dialog.text(dialog.chosen)
                                typedField.forceActiveFocus()
                                typedField.selectAll()
                            } else {
                                const v = dialog.parseTyped(typedField.text)
                                if (v) {
                                    dialog.chosen = v
                                    dialog.shownYear = v.y
                                    dialog.shownMonth = v.m
                                }
                                // Back to the calendar's keys (arrows, Enter).
                                dialog.contentItem.forceActiveFocus()
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.bottomMargin: 4
            spacing: 4
            visible: !dialog.typing
            ToolButton {
                objectName: "datePickerYearToggle"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: RowLayout {
                    spacing: 4
                    Label {
                        text: dialog.monthTitle(dialog.shownYear, dialog.shownMonth)
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: Style.onSurface
                    }
                    Icon {
                        name: dialog.pickingYear ? "arrow_drop_up" : "arrow_drop_down"
                        size: 24
                        color: Style.onSurfaceVariant
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: dialog.pickingYear = !dialog.pickingYear
            }
            IconButton {
                objectName: "datePickerPrevious"
                focusPolicy: Qt.TabFocus
                visible: !dialog.pickingYear
                iconName: "chevron_left"
                iconSize: 24
                onClicked: dialog.step(-1)
            }
            IconButton {
                objectName: "datePickerNext"
                focusPolicy: Qt.TabFocus
                visible: !dialog.pickingYear
                iconName: "chevron_right"
                iconSize: 24
                onClicked: dialog.step(1)
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.preferredHeight: dialog.typing ? 120 : 300
            currentIndex: dialog.typing ? 2 : dialog.pickingYear ? 1 : 0

            ColumnLayout {
                spacing: 0
                DayOfWeekRow {
                    Layout.fillWidth: true
                    locale: dialog.calendarLocale
                    delegate: Label {
                        required property string shortName
                        text: dialog.english ? shortName.charAt(0) : shortName.charAt(shortName.length - 1)
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 12
                        color: Style.onSurfaceVariant
                    }
                }
                MonthGrid {
                    id: grid
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    year: dialog.shownYear
                    month: dialog.shownMonth
                    locale: dialog.calendarLocale
                    delegate: Item {
                        id: cell
                        required property int day
                        required property int month
                        required property int year
                        required property bool today
                        readonly property bool current: month === grid.month
                        readonly property var value: ({ y: year, m: month, d: day })
                        readonly property bool selectable: current && dialog.inRange(value)
                        readonly property bool selected: current && dialog.key(value) === dialog.key(dialog.chosen)
                        objectName: current ? "datePickerDay_" + day : ""
                        implicitWidth: 40
                        implicitHeight: 40
                        Rectangle {
                            anchors.centerIn: parent
                            width: 36
                            height: 36
                            radius: 18
                            color: cell.selected ? Style.primary
                                                 : dayArea.containsMouse && cell.selectable ? Qt.alpha(Style.primary, 0.1) : "transparent"
                            border.width: cell.today && !cell.selected ? 1 : 0
                            border.color: Style.primary
                        }
                        Label {
                            anchors.centerIn: parent
                            text: cell.day
                            visible: cell.current
                            font.pixelSize: 14
                            color: cell.selected ? Style.onPrimary : cell.selectable ? Style.onSurface : Qt.alpha(Style.onSurface, 0.38)
                        }
                        MouseArea {
                            id: dayArea
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: cell.selectable
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: dialog.chosen = cell.value
                        }
                    }
                }
            }

            GridView {
                id: years
                objectName: "datePickerYears"
                clip: true
                cellWidth: Math.floor(width / 3)
                cellHeight: 48
                // Years near the shown ones stay built, so scrolling never waits on them.
                cacheBuffer: 4000
                model: dialog.last.y - dialog.first.y + 1
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    required property int index
                    readonly property int year: dialog.first.y + index
                    objectName: "datePickerYear_" + year
                    width: years.cellWidth
                    height: years.cellHeight
                    Rectangle {
                        anchors.centerIn: parent
                        width: 72
                        height: 36
                        radius: 18
                        color: parent.year === dialog.chosen.y ? Style.primary
                                                                : yearArea.containsMouse ? Qt.alpha(Style.primary, 0.1) : "transparent"
                    }
                    Label {
                        anchors.centerIn: parent
                        text: parent.year
                        font.pixelSize: 15
                        color: parent.year === dialog.chosen.y ? Style.onPrimary : Style.onSurface
                    }
                    MouseArea {
                        id: yearArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.chooseYear(parent.year)
                    }
                }
                onVisibleChanged: {
                    if (visible)
                        positionViewAtIndex(Math.max(0, dialog.chosen.y - dialog.first.y - 6), GridView.Beginning)
                }
            }

            ColumnLayout {
                spacing: 4
                TextField {
                    id: typedField
                    objectName: "datePickerInput"
                    font.pixelSize: Style.bodyLarge
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    placeholderText: L10n.tr3("年-月-日，如 1990-03-07", "年-月-日，如 1990-03-07", "YYYY-MM-DD, e.g. 1990-03-07")
                    inputMethodHints: Qt.ImhDate
                    selectByMouse: true
                    onTextEdited: dialog.typedError = ""
                    // Taken here: a field passes Enter on to its parents after "accepted".
                    Keys.onReturnPressed: dialog.accept()
                    Keys.onEnterPressed: dialog.accept()
                }
                Label {
                    objectName: "datePickerInputError"
                    Layout.leftMargin: 8
                    text: dialog.typedError
                    visible: text.length > 0
                    color: Style.error
                    font.pixelSize: 12
                }
                Item { Layout.fillHeight: true }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            spacing: 8
            Button {
                objectName: "datePickerCancel"
                // Enter on a focused button presses it rather than accepting the dialog.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                flat: true
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: Style.primary
                onClicked: dialog.finish(undefined)
            }
            Button {
                objectName: "datePickerOk"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                flat: true
                text: L10n.tr3("确定", "確定", "OK")
                Material.foreground: Style.primary
                onClicked: dialog.accept()
            }
        }
    }
}
