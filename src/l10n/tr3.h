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

// The UI language as code without a page of its own sees it: the navigator's,
// English while no navigator is attached.
UiLanguage currentUiLanguage();

inline QString tr3(const QString &zh, const QString &zhHant, const QString &en)
{
    return tr3(currentUiLanguage(), zh, zhHant, en);
}
