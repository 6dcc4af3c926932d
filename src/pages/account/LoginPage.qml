import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// The route "/login": a diagonal gradient with the login form on a raised card.
Page {
    id: page
    objectName: "loginPage"

    background: Item {
        clip: true
        // A vertical gradient turned by 45° gives the top-left to bottom-right one; the
        // square's side is the window's extent along that diagonal, so it covers it.
        Rectangle {
            readonly property real side: (parent.width + parent.height) / Math.SQRT2
            width: side
            height: side
            anchors.centerIn: parent
            rotation: -45
            gradient: Gradient {
                GradientStop { position: 0; color: Style.primaryContainer }
                GradientStop { position: 1; color: Style.surfaceContainerHighest }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Pane {
            id: card
            objectName: "loginCard"
            anchors.centerIn: parent
            width: 400
            padding: 0
            Material.elevation: 8
            background: Rectangle {
                radius: 16
                color: Style.surface
                layer.enabled: true
                layer.effect: ElevationEffect {
                    elevation: 8
                }
            }

            LoginDialog {
                width: parent.width
            }
        }
    }
}
