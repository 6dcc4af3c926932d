import Lumora
import QtQuick

// Three dots in the primary colour that pulse in turn while something is produced.
Row {
    id: indicator

    property real v: 0.4
    spacing: 4

    NumberAnimation on v {
        from: 0.4
        to: 1.0
        duration: 1500
        running: indicator.visible
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 8
            height: 8
            radius: 4
            color: Style.primary
            opacity: Math.max(0.3, Math.min(1.0, (Math.sin(indicator.v * 2 * 3.14159 - 0.2 * index) + 1) / 2))
        }
    }
}
