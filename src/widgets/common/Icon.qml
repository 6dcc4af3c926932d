import Lumora
import QtQuick

// A Material icon by its ligature name ("email", "lock", "star", ...), drawn from
// the icon font shipped in the app's resources, never from a system font.
Text {
    id: icon

    property string name
    property int size: 18

    text: name
    font.family: iconFont.name
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Style.onSurface

    // Qt loads a font URL once per process; every further loader reuses it.
    FontLoader {
        id: iconFont
        source: "qrc:/assets/fonts/MaterialIcons-Regular.ttf"
    }
}
