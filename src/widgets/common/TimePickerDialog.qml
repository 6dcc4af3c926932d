import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Picks an hour (0-23) and minute from two columns; answers {hour, minute}.
AppDialog {
    id: dialog
    objectName: "timePickerDialog"

    header: null
    padding: 0
    topPadding: 0
    bottomPadding: 0
    width: 320

    property int hour: 0
    property int minute: 0

    function pad(n) { return n < 10 ? "0" + n : "" + n }
    function accept() { finish({ hour: hour, minute: minute }) }

    component NumberColumn: ListView {
        id: list
        required property string prefix
        required property int entries
        property int value
        signal picked(int v)

        clip: true
        model: entries
        // Tab reaches the column; the arrow keys step its value.
        activeFocusOnTab: true
        Keys.onUpPressed: step(-1)
        Keys.onDownPressed: step(1)
        function step(d) {
            const v = Math.max(0, Math.min(entries - 1, value + d))
            picked(v)
            positionViewAtIndex(v, ListView.Contain)
        }
        Rectangle {
            parent: list
            anchors.fill: parent
            z: 1
            visible: list.activeFocus
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Style.primary
        }
        // Entries near the shown ones stay built, so scrolling never waits on them.
        cacheBuffer: 3000
        ScrollBar.vertical: ScrollBar {}
        // Spelled out: Qt 6.4 does not wrap a delegate inside an inline component.
        delegate: Component {
            Item {
                required property int index
                objectName: list.prefix + index
                width: list.width
                height: 40
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 20
                    color: index === list.value ? Style.primary
                                                : cellArea.containsMouse ? Qt.alpha(Style.primary, 0.1) : "transparent"
                }
                Label {
                    anchors.centerIn: parent
                    text: dialog.pad(index)
                    font.pixelSize: 16
                    font.weight: index === list.value ? Font.DemiBold : Font.Normal
                    color: index === list.value ? Style.onPrimary : Style.onSurface
                }
                MouseArea {
                    id: cellArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: list.picked(index)
                }
            }
        }
        Component.onCompleted: positionViewAtIndex(Math.max(0, value - 2), ListView.Beginning)
    }

    contentItem: ColumnLayout {
        spacing: 0
        // Keys land here while no column or button has the focus: Enter accepts.
        focus: true
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()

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
                    text: L10n.tr3("选择时间", "選擇時間", "Select time")
                    font.pixelSize: 13
                    color: Style.onPrimaryContainer
                }
                Label {
                    objectName: "timePickerTitle"
                    text: dialog.hour + ":" + dialog.pad(dialog.minute)
                    font.pixelSize: 28
                    color: Style.onPrimaryContainer
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: L10n.tr3("时", "時", "Hour")
                font.pixelSize: 12
                color: Style.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: L10n.tr3("分", "分", "Minute")
                font.pixelSize: 12
                color: Style.onSurfaceVariant
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 240
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            NumberColumn {
                Layout.fillWidth: true
                Layout.fillHeight: true
                prefix: "timePickerHour_"
                entries: 24
                value: dialog.hour
                onPicked: v => dialog.hour = v
            }
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: Style.outlineVariant
            }
            NumberColumn {
                Layout.fillWidth: true
                Layout.fillHeight: true
                prefix: "timePickerMinute_"
                entries: 60
                value: dialog.minute
                onPicked: v => dialog.minute = v
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            spacing: 8
            Button {
                objectName: "timePickerCancel"
                // Enter on a focused button presses it rather than accepting the dialog.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                flat: true
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: Style.primary
                onClicked: dialog.finish(undefined)
            }
            Button {
                objectName: "timePickerOk"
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
