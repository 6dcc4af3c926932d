import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// Transient message bars at the bottom of the window, newest last.
Column {
    id: host
    spacing: 8
    width: Math.min(560, parent ? parent.width - 48 : 560)

    function show(text, kind, durationMs) {
        bars.append({ text: text, kind: kind, duration: durationMs })
    }

    ListModel { id: bars }

    Repeater {
        model: bars
        delegate: Rectangle {
            id: bar
            required property int index
            required property string text
            required property int kind
            required property int duration

            objectName: "messageBar"
            width: host.width
            height: label.implicitHeight + 28
            radius: 4
            // Success and error bars are filled green and red; a warning gets a stripe.
            readonly property bool filled: kind === 1 || kind === 3
            color: kind === 1 ? "#2E7D32" : kind === 3 ? "#C62828" : (Style.dark ? "#E6E1E5" : "#313033")
            Rectangle {
                width: 4
                height: parent.height
                radius: 2
                visible: bar.kind === 2
                color: "#F9A825"
            }
            Label {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                wrapMode: Text.Wrap
                text: bar.text
                color: bar.filled ? "#FFFFFF" : (Style.dark ? "#313033" : "#F4EFF4")
                font.pixelSize: 14
            }
            Timer {
                running: true
                interval: bar.duration
                onTriggered: bars.remove(bar.index)
            }
        }
    }
}
