import QtQuick
import Lumora
import QtQuick.Controls
import QtQuick.Controls.Material

// Base of the dialogs the navigator opens: modal, centred, rounded, and closed
// with an answer that the waiting C++ code receives.
Dialog {
    id: dialog

    property var answer
    property bool dismissible: true
    // Set by the root view for dialogs the navigator opened: the answer goes back
    // to the waiting code and the dialog is destroyed once closed.
    property int requestId: -1

    function finish(value) {
        answer = value
        close()
    }

    onClosed: {
        if (requestId >= 0) {
            const id = requestId
            requestId = -1
            AppNavigator.dialogFinished(id, answer)
            destroy()
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Keys go to the dialog (Escape, Tab, Enter), not to the page below it.
    focus: true
    padding: 24
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    // Dialogs created at run time do not reliably inherit the window's Material
    // settings, so they carry their own.
    Material.theme: Style.dark ? Material.Dark : Material.Light
    Material.primary: Style.primary
    Material.accent: Style.primary
    Material.foreground: Style.onSurface

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Style.dark ? 0.6 : 0.4)
    }

    background: Rectangle {
        radius: 12
        color: Style.dark ? "#2B2930" : "#FFFFFF"
        Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
    }
}
