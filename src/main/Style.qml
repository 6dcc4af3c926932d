pragma Singleton
import QtQuick

QtObject {
    readonly property color seed: "#6200EE"
}
