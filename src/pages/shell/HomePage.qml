import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main screen: top bar, side menu, and the chosen page in a card.
Page {
    id: page

    objectName: "homePage"
    background: Rectangle {
        color: Style.pageBackground
        Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
    }

    header: Header {}

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SideMenu {
            Layout.fillHeight: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Faint shadow under the card (black 5 %, 2 down, blur 10).
            SoftShadow {
                objectName: "contentCardShadow"
                target: card
                cornerRadius: card.radius
                offsetY: 2
                blur: 10
                strength: 0.05
            }
            Rectangle {
                id: card
                objectName: "contentCard"
                anchors.fill: parent
                anchors.margins: 16
                radius: 12
                color: Style.dark ? "#2D2D2D" : "#FFFFFF"
                clip: true
                Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }

                ContentArea {
                    anchors.fill: parent
                    index: MenuProvider.currentIndex
                }
            }
        }
    }
}
