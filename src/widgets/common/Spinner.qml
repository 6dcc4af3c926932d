import Lumora
import QtQuick

// An indeterminate circular progress indicator with a chosen stroke width: an arc
// that grows, then shrinks from its tail, while the whole turns.
Canvas {
    id: spinner

    property real strokeWidth: 4
    property color color: Style.primary
    property bool running: visible

    // Four grow-and-shrink cycles: each moves the arc on by 270°, and the base
    // turns 90° per cycle, so after four both are whole turns and the loop is seamless.
    property real cycles: 0
    readonly property real arcShare: 0.75

    implicitWidth: 36
    implicitHeight: 36

    NumberAnimation on cycles {
        from: 0
        to: 4
        duration: 4 * 1333
        loops: Animation.Infinite
        running: spinner.running
    }

    onCyclesChanged: requestPaint()
    onColorChanged: requestPaint()
    onStrokeWidthChanged: requestPaint()

    function ease(x) { return x < 0.5 ? 2 * x * x : 1 - Math.pow(-2 * x + 2, 2) / 2 }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const cycle = Math.floor(cycles)
        const f = cycles - cycle
        const head = f < 0.5 ? ease(f * 2) * arcShare : arcShare
        const tail = f < 0.5 ? 0 : ease((f - 0.5) * 2) * arcShare
        const turn = 2 * Math.PI
        const base = (cycles * 0.25 + cycle * arcShare) * turn - Math.PI / 2
        // A short arc stays visible when head and tail meet.
        const minimum = 0.03 * turn
        const radius = (Math.min(width, height) - strokeWidth) / 2
        ctx.lineWidth = strokeWidth
        ctx.strokeStyle = color
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, radius, base + tail * turn, base + head * turn + minimum, false)
        ctx.stroke()
    }
}
