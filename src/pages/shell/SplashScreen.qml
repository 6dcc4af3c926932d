import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// First screen: the animated logo while the saved session is restored, then home
// or login.
Page {
    id: page

    objectName: "splashScreen"

    SplashScreenState {
        id: splashState
    }

    // Logo block: fades in and grows during the first half of the controller.
    property real progress: 0
    NumberAnimation on progress {
        id: controller
        from: 0
        to: 1
        duration: Style.splashAnimationMs
        running: false
    }
    readonly property real half: Math.min(1, progress * 2)
    readonly property real opacityValue: half * half                       // ease-in
    readonly property real scaleValue: 0.8 + 0.2 * (1 - (1 - half) * (1 - half)) // ease-out

    Component.onCompleted: {
        controller.start()
        splashState.start()
    }

    background: Rectangle {
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Style.dark ? Style.surface : Qt.alpha(Style.primaryContainer, 0.3)
                Behavior on color { ColorAnimation { duration: 500 } }
            }
            GradientStop {
                position: 0.5
                color: Style.dark ? Style.surfaceContainerHighest : Qt.alpha(Style.surface, 0.7)
                Behavior on color { ColorAnimation { duration: 500 } }
            }
            GradientStop {
                position: 1
                color: Style.dark ? Qt.alpha(Style.surfaceContainerHighest, 0.7) : Style.surface
                Behavior on color { ColorAnimation { duration: 500 } }
            }
        }
    }

    // The logo block fades in from fully transparent, so the page's first frame does not
    // show it: it is built once that frame is out, which brings the window's first
    // screen up sooner.
    Loader {
        id: logoBlock
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        opacity: page.opacityValue
        scale: page.scaleValue
        active: false
        sourceComponent: logoBlockContent
    }
    Connections {
        target: logoBlock.active ? null : page.Window.window
        // After the other handlers of that frame.
        function onFrameSwapped() { Qt.callLater(page.showLogoBlock) }
    }
    function showLogoBlock() { logoBlock.active = true }

    Component {
        id: logoBlockContent
        Column {
            Rectangle {
                id: logo
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                height: 120
                radius: 30
                color: Style.primaryContainer
                layer.enabled: true
                layer.effect: ElevationEffect { elevation: 6 }
                Icon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 60
                    color: Style.onPrimaryContainer
                }
            }
            Item { width: 1; height: 40 }
            Label {
                objectName: "splashTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr3("露摩 AI", "露摩 AI", "Lumora Ai")
                font.pixelSize: 36
                font.bold: true
                color: Style.primary
            }
            Item { width: 1; height: 16 }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.tr3("探索道教文化的智慧之旅", "探索道教文化的智慧之旅", "Explore the wisdom of Taoist culture")
                font.pixelSize: 16
                lineHeight: 1.5
                color: Qt.alpha(Style.onSurface, 0.7)
            }
            Item { width: 1; height: 60 }
            Column {
                objectName: "splashSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: splashState.loading
                spacing: 24
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    radius: 16
                    color: Style.surface
                    layer.enabled: true
                    layer.effect: ElevationEffect { elevation: 2 }
                    Spinner {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        strokeWidth: 3
                        color: Style.primary
                        running: splashState.loading
                    }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.tr3("正在加载...", "正在加載...", "Loading...")
                    font.letterSpacing: 1.2
                    color: Qt.alpha(Style.onSurface, 0.7)
                }
            }
        }
    }
}
