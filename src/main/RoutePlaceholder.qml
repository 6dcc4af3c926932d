import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Stands in for a screen that is not built yet; names its route.
Page {
    id: page

    property string routeName
    property var argument

    objectName: "placeholder:" + routeName
    background: Rectangle { color: Style.pageBackground }

    header: ToolBar {
        Material.background: Style.appBar
        Material.foreground: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            // A screen pushed on top must lead back, even before it is built.
            IconButton {
                objectName: "placeholderBack"
                visible: page.StackView.index > 0
                iconName: "arrow_back"
                iconSize: 22
                iconColor: "white"
                onClicked: AppNavigator.pop()
            }
            Label {
                text: "Lumora Ai"
                font.pixelSize: 18
                font.weight: Font.Medium
                color: "white"
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "openSettings"
                text: "⚙"
                font.pixelSize: 20
                onClicked: AppNavigator.openDialog("SettingsDialog")
                ToolTip.visible: hovered
                ToolTip.text: L10n.tr3("设置", "設置", "Settings")
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: L10n.tr3("即将开放，敬请期待", "即將開放，敬請期待", "Coming soon")
            font.pixelSize: 24
            color: Style.onSurface
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.routeName
            font.pixelSize: 14
            color: Style.onSurfaceVariant
        }
    }
}
