import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// Transient message bars at the bottom of the window, one at a time: a message
// waits until the one before it has had its time or was dismissed with a click,
// so "Loading..." and then its result read in order.
Item {
    id: host
    objectName: "messageBarHost"

    // Messages not shown yet, oldest first: {text, kind, duration}.
    property var waiting: []
    // A flood keeps only the newest few; they say what is true now.
    readonly property int maxWaiting: 4
    readonly property int queued: waiting.length

    property bool showing: false
    property string currentText
    property int currentKind: 0

    width: Math.min(560, parent ? parent.width - 48 : 560)
    height: bar.height

    function show(text, kind, durationMs) {
        // The text on show again: it stays for its time from now, no second bar.
        if (showing && currentText === text) {
            currentKind = kind
            timer.interval = Style.scaledMs(durationMs)
            timer.restart()
            return
        }
        // A text already waiting adds nothing.
        if (waiting.some(w => w.text === text))
            return
        const entry = { text: text, kind: kind, duration: durationMs }
        if (!showing) {
            present(entry)
            return
        }
        const list = waiting.concat([entry])
        waiting = list.length > maxWaiting ? list.slice(list.length - maxWaiting) : list
    }

    // The current bar's time is up (or it was dismissed): the next one, if any.
    function next() {
        timer.stop()
        if (waiting.length === 0) {
            showing = false
            return
        }
        const entry = waiting[0]
        waiting = waiting.slice(1)
        present(entry)
    }

    function present(entry) {
        currentText = entry.text
        currentKind = entry.kind
        showing = true
        timer.interval = Style.scaledMs(entry.duration)
        timer.restart()
        appear.restart()
    }

    Timer {
        id: timer
        onTriggered: host.next()
    }

    Rectangle {
        id: bar
        objectName: "messageBar"
        readonly property string text: host.currentText
        readonly property int kind: host.currentKind
        // Success and error bars are filled green and red; a warning gets a stripe.
        readonly property bool filled: kind === 1 || kind === 3

        visible: host.showing
        anchors.bottom: parent.bottom
        width: host.width
        height: label.implicitHeight + 28
        radius: 4
        color: kind === 1 ? "#2E7D32" : kind === 3 ? "#C62828" : (Style.dark ? "#E6E1E5" : "#313033")

        NumberAnimation {
            id: appear
            target: bar
            property: "opacity"
            from: 0
            to: 1
            duration: 150
        }
        Rectangle {
            width: 4
            height: parent.height
            radius: 2
            visible: bar.kind === 2
            color: "#F9A825"
        }
        Label {
            id: label
            objectName: "messageBarText"
            // Messages may quote a server's reply: shown as written, never as markup.
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            wrapMode: Text.Wrap
            text: bar.text
            color: bar.filled ? "#FFFFFF" : (Style.dark ? "#313033" : "#F4EFF4")
            font.pixelSize: 14
        }
        TapHandler {
            onTapped: host.next()
        }
    }
}
