import Lumora
import QtQuick
import QtQuick.Controls

// One recommended product: picture, name, price. A tap anywhere opens the product's
// address in the browser (http and https only; anything else does nothing).
Item {
    id: card

    property string imageUrl
    property string name
    property string priceText
    property string productUrl

    implicitWidth: 160 + 12
    // In a row the card takes the row's height; alone, its content's.
    implicitHeight: column.height

    function _launchUrl(address) {
        return ExternalLinks.open(address)
    }

    SoftShadow {
        target: body
        cornerRadius: 12
        strength: Style.dark ? 0.25 : 0.06
    }

    Rectangle {
        id: body
        objectName: "productCard"
        width: 160
        height: card.height
        radius: 12
        color: Style.dark ? Style.surfaceContainer : Style.surface
        border.width: 1
        border.color: Style.outlineVariant
        clip: true

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 120

                // The picture's top corners follow the card; its bottom edge is square.
                Rectangle {
                    objectName: "productImageBox"
                    anchors.fill: parent
                    anchors.margins: 1
                    radius: 11
                    color: Style.dark ? "#3A3A3A" : "#EEEEEE"
                    visible: picture.status !== Image.Ready
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: parent.radius
                        color: parent.color
                    }
                }
                // Inset from the card's edge, so its square corners stay clear of the
                // card's rounded ones (an Image cannot clip to a radius).
                Image {
                    id: picture
                    objectName: "productImage"
                    anchors.fill: parent
                    anchors.margins: 5
                    anchors.bottomMargin: 0
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                    asynchronous: true
                    cache: true
                    visible: status === Image.Ready
                    // An empty address makes no request: the box shows the failure at once.
                    source: card.imageUrl
                    onStatusChanged: {
                        if (status === Image.Error)
                            AppLog.error("图片加载失败: " + AppLog.address(card.imageUrl) + ", 错误: " + "Image.Error")
                    }
                }
                Spinner {
                    objectName: "productImageSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    strokeWidth: 2
                    visible: picture.status === Image.Loading
                }
                Icon {
                    objectName: "productImageFailed"
                    anchors.centerIn: parent
                    name: "image_not_supported"
                    size: 40
                    color: Style.dark ? "#8A8A8A" : "#9E9E9E"
                    visible: card.imageUrl === "" || picture.status === Image.Error
                }
            }

            Column {
                width: parent.width
                padding: 8
                spacing: 4

                Label {
                    objectName: "productName"
                    textFormat: Text.PlainText
                    width: parent.width - 16
                    text: card.name
                    font.pixelSize: Style.bodyMedium
                    font.weight: Font.Medium
                    color: Style.onSurface
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "productPrice"
                    width: parent.width - 16
                    text: card.priceText
                    font.pixelSize: Style.bodyLarge
                    font.bold: true
                    color: Style.primary
                    elide: Text.ElideRight
                }
            }
        }

        TapHandler {
            onTapped: card._launchUrl(card.productUrl)
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
