import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The page chosen in the side menu. Leaving a page discards it.
Item {
    id: area

    required property int index

    // The menu page at this index, from the screen registry; null past its end.
    readonly property var entry: index >= 0 && index < ScreenRegistry.menu.length ? ScreenRegistry.menu[index] : null
    readonly property string file: entry ? entry.file : ""

    objectName: "contentArea"

    Loader {
        objectName: "contentPage"
        anchors.fill: parent
        active: area.file.length > 0
        source: area.file
    }
    Loader {
        anchors.fill: parent
        active: area.file.length === 0
        sourceComponent: area.entry ? comingSoon : unknownPage
    }

    Component {
        id: unknownPage
        Item {
            Label {
                anchors.centerIn: parent
                text: "Content Area " + (area.index + 1)
                font.pixelSize: 16
                color: Style.onSurface
            }
        }
    }

    // Pages that are not built yet.
    Component {
        id: comingSoon
        Item {
            objectName: "pagePlaceholder" + area.index
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 12
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: area.entry ? area.entry.icon : ""
                    font.pixelSize: 48
                }
                Label {
                    objectName: "pagePlaceholderTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: area.entry ? L10n.tr3(area.entry.zh, area.entry.zhHant, area.entry.en) : ""
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Style.onSurface
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: L10n.tr3("即将开放，敬请期待", "即將開放，敬請期待", "Coming soon")
                    font.pixelSize: 14
                    color: Style.onSurfaceVariant
                }
            }
        }
    }
}
