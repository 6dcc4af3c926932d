import QtQuick

// A soft box shadow under a sibling item: thin rings whose darkness falls off as a
// blurred edge does. Plain rectangles, so it shows in every renderer and draws
// only its outline.
Item {
    id: shadow

    required property Item target
    property real cornerRadius: 0
    property real offsetY: 2
    // The blur radius; the falloff's sigma follows the usual blur-to-sigma rule.
    property real blur: 10
    // Opacity of the black shadow colour.
    property real strength: 0.05

    readonly property real sigma: blur * 0.57735 + 0.5
    readonly property int reach: Math.ceil(sigma * 2.5)

    // Share of the shadow colour at distance d outside the shadow's edge (negative inside).
    function coverage(d) {
        // 1 - Phi(d / sigma) through erf (Abramowitz and Stegun 7.1.26).
        const z = d / (sigma * Math.SQRT2)
        const t = 1 / (1 + 0.3275911 * Math.abs(z))
        const erf = 1 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
                          * Math.exp(-z * z)
        return 0.5 * (1 - (z >= 0 ? erf : -erf))
    }

    x: target.x
    y: target.y + offsetY
    width: target.width
    height: target.height

    // Inside the edge: shows only where the offset moves it past the target.
    Rectangle {
        anchors.fill: parent
        radius: shadow.cornerRadius
        color: Qt.rgba(0, 0, 0, shadow.strength * shadow.coverage(-shadow.offsetY / 2))
    }
    Repeater {
        model: shadow.reach
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -(index + 1)
            radius: shadow.cornerRadius + index + 1
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, shadow.strength * shadow.coverage(index + 0.5))
        }
    }
}
