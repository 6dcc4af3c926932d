import Lumora
import QtQuick

// Markdown text restyled from one style table (MarkdownRenderer): "chat" answers
// are selectable, "dream" headings take the primary colour. As tall as its text.
// Links are handed out through linkActivated; the owner decides what they do.
Item {
    id: root

    property string text
    property string preset: "chat"
    property color color: Style.onSurface
    property real fontSize: Style.bodyLarge
    property int fontWeight: preset === "dream" ? 400 : 500
    property real lineHeight: 1.5
    property bool italic: false
    readonly property var markdownStyle: MarkdownRenderer.preset(preset, {
        color: root.color,
        linkColor: Style.primary,
        codeSurface: Style.surfaceContainerHighest,
        fontSize: root.fontSize,
        weight: root.fontWeight,
        lineHeight: root.lineHeight,
        italic: root.italic
    })
    readonly property alias hoveredLink: edit.hoveredLink
    readonly property alias selectedText: edit.selectedText

    signal linkActivated(string link)

    implicitWidth: edit.implicitWidth
    implicitHeight: edit.implicitHeight

    function render() {
        MarkdownRenderer.render(edit.textDocument, root.text, root.markdownStyle)
    }

    onTextChanged: render()
    onMarkdownStyleChanged: render()
    Component.onCompleted: render()

    TextEdit {
        id: edit
        objectName: "markdownEdit"
        width: root.width
        readOnly: true
        activeFocusOnPress: false
        selectByMouse: root.markdownStyle.selectable
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: root.color
        selectionColor: Qt.rgba(Style.primary.r, Style.primary.g, Style.primary.b, 0.3)
        selectedTextColor: root.color
        font.pixelSize: root.fontSize
        onLinkActivated: link => root.linkActivated(link)

        HoverHandler {
            cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor
                                                : root.markdownStyle.selectable ? Qt.IBeamCursor : Qt.ArrowCursor
        }
    }
}
