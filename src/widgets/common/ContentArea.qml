import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The page chosen in the side menu. Leaving a page discards it.
Item {
    id: area

    required property int index

    // Menu index -> page file; "" while that page is not built yet.
    readonly property var pageFiles: ["BaziCalculatorPage.qml", "", "", ""]
    // {icon, label} per page, as the side menu shows them.
    required property var destinations
    readonly property bool known: index >= 0 && index < pageFiles.length
    readonly property string file: known ? pageFiles[index] : ""

    objectName: "contentArea"

    Loader {
        anchors.fill: parent
        active: area.file.length > 0
        source: area.file
    }
    Loader {
        anchors.fill: parent
        active: area.file.length === 0
        sourceComponent: area.known ? comingSoon : unknownPage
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
                    text: area.destinations[area.index].icon
                    font.pixelSize: 48
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: area.destinations[area.index].label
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
