import Lumora
import QtQuick

// A Material icon by its ligature name ("email", "lock", "star", ...), drawn from
// the system's Material Icons font.
Text {
    id: icon

    property string name
    property int size: 18

    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Style.onSurface
}
