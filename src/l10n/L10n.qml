pragma Singleton
import QtQuick
import Lumora

// The UI language for views: 0 simplified Chinese, 1 traditional Chinese, 2 English.
// Bindings that call tr3 re-evaluate when the language changes.
QtObject {
    readonly property int language: LocaleProvider.uiLanguage

    function tr3(zh, zhHant, en) {
        return language === 0 ? zh : language === 1 ? zhHant : en
    }
}
