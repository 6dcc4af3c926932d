pragma Singleton
import QtQuick

QtObject {
    property int language: 2
    function tr3(zh, zhHant, en) {
        return language === 0 ? zh : language === 1 ? zhHant : en
    }
}
