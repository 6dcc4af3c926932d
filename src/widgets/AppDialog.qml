import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Base of the dialogs the navigator opens: modal, centred, rounded, and closed
// with an answer that the waiting C++ code receives.
Dialog {
    id: dialog

    property var result
    property bool dismissible: true

    function finish(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    background: Rectangle {
        radius: 12
        color: Style.dark ? "#2B2930" : "#FFFFFF"
    }
}
