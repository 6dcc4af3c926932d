import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The chart a conversation is about, above it: the four pillars with their
// elements, ten gods, hidden stems and na yin, and the element counts. Folds to
// one line. A chart that cannot be read shows nothing and takes no space.
Rectangle {
    id: card
    objectName: "chartCard"

    // A BaziResult, as the chat page holds it.
    required property var chart

    readonly property ChartCardState cardState: ChartCardState {
        chart: card.chart
    }

    // Wood, fire, earth, metal, water: deep tones on light surfaces, light tones on dark.
    readonly property var elementColors: Style.dark ? ["#81C784", "#EF8A80", "#D9A55B", "#C5CAD3", "#64B5F6"]
                                                    : ["#2E7D32", "#C62828", "#A0601A", "#6B7280", "#1565C0"]

    visible: cardState.valid
    implicitHeight: visible ? content.implicitHeight + 24 : 0
    implicitWidth: 480
    radius: 12
    color: Style.surfaceContainer
    border.width: 1
    border.color: Style.outlineVariant

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10

        // Title and name unfolded; title and the one-line summary folded.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Icon {
                name: "auto_awesome"
                size: 18
                color: Style.primary
            }
            Label {
                objectName: "chartCardTitle"
                text: card.cardState.titleText
                font.pixelSize: 15
                font.bold: true
                color: Style.onSurface
            }
            Label {
                objectName: card.cardState.folded ? "chartCardSummary" : "chartCardName"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.cardState.folded ? card.cardState.summary : card.cardState.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                color: Style.onSurfaceVariant
            }
            IconButton {
                objectName: "chartCardFold"
                iconName: card.cardState.folded ? "expand_more" : "expand_less"
                iconSize: 22
                iconColor: Style.onSurfaceVariant
                tip: card.cardState.folded ? card.cardState.unfoldText : card.cardState.foldText
                onClicked: card.cardState.toggleFolded()
            }
        }

        RowLayout {
            objectName: "chartCardPillars"
            visible: !card.cardState.folded
            Layout.fillWidth: true
            Layout.rightMargin: 8
            spacing: 8

            Repeater {
                model: card.cardState.pillars
                delegate: PillarColumn {
                    colors: card.elementColors
                }
            }
        }

        ElementBar {
            elements: card.cardState.elements
            colors: card.elementColors
            visible: !card.cardState.folded
            Layout.fillWidth: true
            Layout.rightMargin: 8
            Layout.bottomMargin: 2
        }
    }

    // One pillar, top to bottom: label, the stem's ten god, stem, branch, hidden
    // stems with their gods, na yin. The day pillar carries the primary outline.
    component PillarColumn: Rectangle {
        id: column
        required property var modelData
        required property int index
        property var colors: []
        readonly property bool dayMaster: modelData.dayMaster
        function tint(element) { return colors[element] ?? Style.onSurface }

        objectName: "chartPillar" + index
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        implicitHeight: pillarContent.implicitHeight + 16
        radius: 10
        color: dayMaster ? Qt.alpha(Style.primary, Style.dark ? 0.16 : 0.07) : Qt.alpha(Style.onSurface, 0.03)
        border.width: dayMaster ? 1.5 : 1
        border.color: dayMaster ? Style.primary : Qt.alpha(Style.outlineVariant, 0.7)

        ColumnLayout {
            id: pillarContent
            anchors.fill: parent
            anchors.margins: 8
            spacing: 2

            Label {
                objectName: "chartPillarLabel" + column.index
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.label
                font.pixelSize: 12
                color: Style.onSurfaceVariant
            }
            Label {
                objectName: "chartPillarGod" + column.index
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 2
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.stemGod
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.bold: column.dayMaster
                color: column.dayMaster ? Style.primary : Style.onSurface
            }
            Label {
                objectName: "chartPillarStem" + column.index
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.stem
                font.pixelSize: 30
                font.bold: true
                color: column.tint(column.modelData.stemElement)
            }
            Label {
                objectName: "chartPillarBranch" + column.index
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.branch
                font.pixelSize: 30
                font.bold: true
                color: column.tint(column.modelData.branchElement)
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: Style.outlineVariant
            }
            Repeater {
                model: column.modelData.hidden
                delegate: RowLayout {
                    id: hiddenRow
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignTop
                        text: hiddenRow.modelData.stem
                        font.pixelSize: 13
                        font.bold: true
                        color: column.tint(hiddenRow.modelData.element)
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: hiddenRow.modelData.god
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Style.onSurfaceVariant
                    }
                }
            }
            // Pillars with fewer hidden stems keep their na yin on the common last line.
            Item {
                Layout.fillHeight: true
            }
            Label {
                objectName: "chartPillarNaYin" + column.index
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 4
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.naYin
                // Breaks between words; a word wider than a narrow column shrinks
                // rather than splits ("Pomegranate").
                wrapMode: Text.WordWrap
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                font.pixelSize: 12
                color: column.tint(column.modelData.naYinElement)
            }
        }
    }

    // The eight characters by element: one bar split by the counts, then a legend.
    component ElementBar: ColumnLayout {
        id: bar
        // Five maps: element, name, count.
        property var elements: []
        property var colors: []
        function tint(element) { return colors[element] ?? Style.onSurface }
        spacing: 6

        // Rounded segments with a small gap: Qt Quick cannot clip to a rounded bar.
        Row {
            id: segments
            objectName: "chartElementBar"
            readonly property int shown: bar.elements.filter(e => e.count > 0).length
            Layout.fillWidth: true
            Layout.preferredHeight: 10
            spacing: 3
            Repeater {
                model: bar.elements
                delegate: Rectangle {
                    id: segment
                    required property var modelData
                    visible: segment.modelData.count > 0
                    width: (segments.width - segments.spacing * Math.max(0, segments.shown - 1)) * segment.modelData.count / 8
                    height: segments.height
                    radius: height / 2
                    color: bar.tint(segment.modelData.element)
                }
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 14
            Repeater {
                model: bar.elements
                delegate: Row {
                    id: legend
                    required property var modelData
                    required property int index
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: bar.tint(legend.modelData.element)
                    }
                    Label {
                        objectName: "chartElement" + legend.index
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: legend.modelData.name + " " + legend.modelData.count
                        font.pixelSize: 12
                        color: legend.modelData.count > 0 ? Style.onSurface : Style.onSurfaceVariant
                    }
                }
            }
        }
    }
}
