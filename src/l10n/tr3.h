#pragma once

#include "l10n/app_localizations.h"

#include <QString>

// Picks the column of an inline three-language text.
inline QString tr3(UiLanguage lang, const QString &zh, const QString &zhHant, const QString &en)
{
    switch (lang) {
    case UiLanguage::Zh:
        return zh;
    case UiLanguage::ZhHant:
        return zhHant;
    case UiLanguage::En:
        break;
    }
    return en;
}

// The UI language as code without a page of its own sees it: the shown screens'
// (AppContext::screenLanguage), English while none is shown.
UiLanguage currentUiLanguage();

inline QString tr3(const QString &zh, const QString &zhHant, const QString &en)
{
    return tr3(currentUiLanguage(), zh, zhHant, en);
}

// For literals written inline: tr3(u"八字排盘", u"八字排盤", u"BaZi Chart").
inline QString tr3(const char16_t *zh, const char16_t *zhHant, const char16_t *en)
{
    return tr3(currentUiLanguage(), QString::fromUtf16(zh), QString::fromUtf16(zhHant), QString::fromUtf16(en));
}
