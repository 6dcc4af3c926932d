import Lumora
import QtQuick
import QtQuick.Controls

// Recommended products fetched by the list itself (a message whose stored products
// cannot be read): a spinner while the server prepares them, then the feature text,
// the title and a row of cards; nothing when there are none; a red text on failure.
Item {
    id: list

    property string requestId
    property string language: "zh"
    property string ip

    implicitWidth: 400
    implicitHeight: state.loading ? 56
                  : content.visible ? content.implicitHeight
                  : failure.visible ? failure.implicitHeight + 16 : 0

    ProductRecommendationListState {
        id: state
        requestId: list.requestId
        language: list.language
        ip: list.ip
    }

    Spinner {
        objectName: "productListSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        strokeWidth: 3
        visible: state.loading
    }

    Column {
        id: content
        objectName: "productListContent"
        width: parent.width
        visible: !state.loading && state.products.length > 0
        spacing: 0

        Label {
            objectName: "productFeatureText"
            textFormat: Text.PlainText
            visible: state.featureText !== ""
            x: 8
            width: parent.width - 8
            bottomPadding: 12
            text: state.featureText
            wrapMode: Text.Wrap
            font.pixelSize: Style.bodyMedium
            color: Style.onSurface
        }
        Label {
            objectName: "productListTitle"
            x: 8
            width: parent.width - 8
            bottomPadding: 12
            text: state.title
            font.pixelSize: Style.bodyLarge
            font.bold: true
            color: Style.onSurface
        }
        ListView {
            objectName: "productRow"
            width: parent.width
            height: 220
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.DragAndOvershootBounds
            clip: true
            model: state.products
            delegate: Item {
                required property var modelData
                width: card.implicitWidth
                height: 220
                ProductRecommendationCard {
                    id: card
                    height: 216
                    imageUrl: modelData.image
                    name: modelData.name
                    priceText: modelData.priceText
                    productUrl: modelData.url
                }
            }
        }
    }

    Label {
        id: failure
        objectName: "productListError"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 16
        visible: !state.loading && state.errorText !== ""
        text: state.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Style.bodyMedium
        color: Style.error
    }
}
