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

    // The first size: 1280 by 800, or on a smaller screen its work area less room for
    // the window's frame, so the title bar and the bottom edge stay on the screen.
    function firstSize(availableWidth, availableHeight) {
        const fit = (preferred, available, frame) => preferred <= available ? preferred
                                                                            : Math.max(0, available - frame)
        return { width: fit(1280, availableWidth, 16), height: fit(800, availableHeight, 48) }
    }
    Component.onCompleted: {
        const size = firstSize(Math.min(Screen.width, Screen.desktopAvailableWidth),
                               Math.min(Screen.height, Screen.desktopAvailableHeight))
        minimumWidth = Math.min(minimumWidth, size.width)
        minimumHeight = Math.min(minimumHeight, size.height)
        width = size.width
        height = size.height
        rootCompiling = Qt.createComponent(rootFile, Component.Asynchronous)
        loadRoot()
    }

    // The default text sizes: plain text and buttons in the medium body and large
    // label styles (13); text fields set the large body style (14) themselves.
    font.pixelSize: shell.ready ? Style.bodyMedium : 13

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
        textFormat: Text.PlainText
        visible: window.shell.settingsError.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 640)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 16
        text: "Lumora Ai cannot start with these settings.\n\n" + window.shell.settingsError
    }
}
