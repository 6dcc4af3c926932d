import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// The desktop window. It exists (and is shown) before the state holders; the root
// view is loaded into it once start-up has created them.
ApplicationWindow {
    id: window

    required property AppShell shell
    readonly property bool dark: shell.ready ? ThemeProvider.isDarkMode : false

    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    title: "Lumora Ai"

    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: shell.ready ? Style.primary : "#6200EE"
    Material.accent: shell.ready ? Style.primary : "#6200EE"
    Material.background: shell.ready ? Style.pageBackground : "#F5F5F5"
    Material.foreground: shell.ready ? Style.onSurface : "#1C1B1F"

    color: dark ? "#1A1A1A" : "#F5F5F5"
    Behavior on color {
        ColorAnimation { duration: 200 }
    }

    // The root view's files are compiled on the QML loader thread from the moment the
    // window exists, alongside the window's first frame and the preferences store, so
    // that once the holders exist building the root only creates its objects.
    readonly property url rootFile: Qt.resolvedUrl("MyApp.qml")
    property Component rootCompiling: null
    Component.onCompleted: {
        rootCompiling = Qt.createComponent(rootFile, Component.Asynchronous)
        loadRoot()
    }
    Connections {
        target: window.shell
        function onReadyChanged() { window.loadRoot() }
    }
    function loadRoot() {
        if (shell.ready && root.status === Loader.Null)
            root.setSource(rootFile, { shell: window.shell })
    }

    Loader {
        id: root
        objectName: "rootLoader"
        anchors.fill: parent
    }

    // Unusable deployment settings: say so instead of starting half-configured.
    Label {
        objectName: "settingsError"
        visible: window.shell.settingsError.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 640)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 16
        text: "Lumora Ai cannot start with these settings.\n\n" + window.shell.settingsError
    }
}
