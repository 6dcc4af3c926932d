import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// The root view: routes, dialogs and message bars of the app's one navigator.
Item {
    id: app

    required property AppShell shell

    // Route names of the stack, bottom first, and for each the id its pusher waits
    // on for an answer (0: nobody waits).
    property var routes: ["/splash"]
    property var resultIds: [0]

    // Routes and dialogs come from the screen registry; a route whose screen is not
    // built yet shows a placeholder.
    function screenFor(route, argument) {
        const file = ScreenRegistry.routeFile(route)
        if (file.length > 0)
            return { item: Qt.resolvedUrl(file), properties: argument !== undefined ? { argument: argument } : {} }
        return { item: placeholder, properties: { routeName: route, argument: argument } }
    }

    // A screen someone waits on left the stack: answer them (nothing unless popped
    // with a result).
    function finishScreen(id, answer) {
        if (id > 0)
            AppNavigator.routeFinished(id, answer)
    }

    function navigate(op, route, argument, resultId) {
        if (op === "pop") {
            if (stack.depth <= 1 || routes.length <= 1)
                return
            stack.pop()
            routes.pop()
            finishScreen(resultIds.pop(), argument)
            AppNavigator.currentRoute = routes[routes.length - 1]
            return
        }
        const s = screenFor(route, argument)
        if (op === "push") {
            stack.push(s.item, s.properties)
            routes.push(route)
            resultIds.push(resultId)
        } else if (op === "replace") {
            stack.replace(s.item, s.properties)
            routes[routes.length - 1] = route
            finishScreen(resultIds[resultIds.length - 1], undefined)
            resultIds[resultIds.length - 1] = 0
        } else if (op === "removeAll") {
            stack.replace(null, s.item, s.properties)
            routes = [route]
            const waiting = resultIds
            resultIds = [0]
            for (const id of waiting)
                finishScreen(id, undefined)
        }
        AppNavigator.currentRoute = route
    }

    function openDialog(id, name, properties, dismissible) {
        const file = ScreenRegistry.dialogFile(name)
        const component = file.length > 0 ? Qt.createComponent(Qt.resolvedUrl(file)) : null
        if (!component || component.status !== Component.Ready) {
            console.error("No dialog named", name, component ? component.errorString() : "")
            AppNavigator.dialogFinished(id, undefined)
            return
        }
        const dialog = component.createObject(Overlay.overlay, properties)
        dialog.dismissible = dismissible
        dialog.requestId = id
        dialog.open()
    }

    // After the frame that shows a (re)built root: at start and after every theme
    // or language change.
    function scheduleAfterFrame() {
        afterFrame.armed = true
    }

    Connections {
        id: afterFrame
        property bool armed: true
        target: app.Window.window
        function onFrameSwapped() {
            if (afterFrame.armed) {
                afterFrame.armed = false
                app.shell.rootBuilt()
            }
        }
    }
    Connections {
        target: ThemeProvider
        function onThemeModeChanged() { app.scheduleAfterFrame() }
        function onIsDarkModeChanged() { app.scheduleAfterFrame() }
    }
    Connections {
        target: LocaleProvider
        function onLocaleChanged() { app.scheduleAfterFrame() }
    }

    Connections {
        target: AppNavigator
        function onRouteRequested(op, route, argument, resultId) {
            app.navigate(op, route, argument, resultId)
        }
        function onDialogRequested(id, name, properties, dismissible) {
            app.openDialog(id, name, properties, dismissible)
        }
        function onMessageRequested(text, kind, durationMs) { messages.show(text, kind, durationMs) }
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        // The first screen is the splash screen itself, not a route lookup.
        initialItem: splashScreen
    }

    Component {
        id: splashScreen
        SplashScreen {}
    }

    Component {
        id: placeholder
        RoutePlaceholder {}
    }

    // Above dialogs and their dimming, so a dialog's own messages stay readable.
    MessageBarHost {
        id: messages
        parent: Overlay.overlay
        z: 10000
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 24
    }

    Component.onCompleted: {
        AppNavigator.currentRoute = "/splash"
        AppNavigator.attach(true)
    }
    Component.onDestruction: AppNavigator.attach(false)
}
