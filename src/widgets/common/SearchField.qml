import Lumora
import QtQuick
import QtQuick.Controls

// A rounded, filled search field with its icon and a clear button. The text is
// owned by the caller: it binds `text` and answers `edited`.
Rectangle {
    id: field

    property string text
    property string placeholder
    // objectNames of the input and the clear button, for tests and automation.
    property string inputName: "searchInput"
    property string clearName: "searchClear"

    signal edited(string value)
    signal cleared()
    signal accepted()
    signal upPressed()
    signal downPressed()

    function focusInput() { input.forceActiveFocus() }

    implicitHeight: 48
    radius: height / 2
    color: Style.dark ? "#2D2D2D" : Style.surfaceContainerHighest
    border.width: input.activeFocus ? 2 : 0
    border.color: Style.primary

    Icon {
        id: searchIcon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 22
        color: input.activeFocus ? Style.primary : Style.onSurfaceVariant
    }
    TextField {
        id: input
        objectName: field.inputName
        anchors.left: searchIcon.right
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: clearButton.visible ? 0 : 16
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 0
        rightPadding: 0
        topPadding: 0
        bottomPadding: 0
        height: parent.height
        verticalAlignment: TextInput.AlignVCenter
        background: Item {}
        font.pixelSize: 15
        color: Style.onSurface
        placeholderText: field.placeholder
        placeholderTextColor: Style.onSurfaceVariant
        selectByMouse: true
        text: field.text
        onTextEdited: field.edited(text)
        Keys.onDownPressed: field.downPressed()
        Keys.onUpPressed: field.upPressed()
        onAccepted: field.accepted()
    }
    ToolButton {
        id: clearButton
        objectName: field.clearName
        visible: input.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 36
        implicitHeight: 36
        padding: 0
        focusPolicy: Qt.TabFocus
        contentItem: Icon {
            name: "close"
            size: 18
            color: Style.onSurfaceVariant
        }
        onClicked: {
            field.cleared()
            input.forceActiveFocus()
        }
    }
}
