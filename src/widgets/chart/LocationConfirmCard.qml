import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// The picker's confirmation: one row per chosen level (province or state only
// where the country has that level), on a raised card.
Item {
    id: card

    required property LocationPickerPageState pickerState
    property color color

    implicitHeight: confirmCard.implicitHeight

    Rectangle {
        anchors.fill: confirmCard
        radius: confirmCard.radius
        color: confirmCard.color
        layer.enabled: true
        layer.effect: ElevationEffect {
            elevation: 1
        }
    }
    Rectangle {
        id: confirmCard
        objectName: "locationConfirmCard"
        width: parent.width
        implicitHeight: levels.implicitHeight + 16
        radius: 12
        color: card.color

        ColumnLayout {
            id: levels
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            LevelRow {
                objectName: "locationLevelCountry"
                label: card.pickerState.countryLabel
                value: card.pickerState.countryName
            }
            LevelRow {
                objectName: "locationLevelProvince"
                visible: card.pickerState.countryHasProvinces
                divider: true
                label: card.pickerState.provinceLabel
                value: card.pickerState.provinceName
            }
            LevelRow {
                objectName: "locationLevelCity"
                divider: true
                label: card.pickerState.cityLabel
                value: card.pickerState.cityName
            }
        }
    }

    // One level of the confirmation card: its label, 80 wide and bold, then the name.
    component LevelRow: Item {
        id: level
        property string label
        property string value
        property bool divider: false

        Layout.fillWidth: true
        implicitHeight: Math.max(52, levelRow.implicitHeight + 24)

        Rectangle {
            visible: level.divider
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            height: 1
            color: Qt.alpha(Style.outlineVariant, Style.dark ? 0.25 : 0.6)
        }
        RowLayout {
            id: levelRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Label {
                Layout.preferredWidth: 80
                Layout.maximumWidth: 80
                text: level.label
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: 14
                font.bold: true
                color: Style.onSurface
            }
            Label {
                objectName: level.objectName + "Value"
                Layout.fillWidth: true
                text: level.value
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: Style.onSurface
            }
        }
    }
}
