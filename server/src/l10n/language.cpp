/*
 * Maps language codes and Accept-Language headers onto the three server languages and picks texts
 * among them. When no traditional text is given, it is converted from the simplified one.
 */
#include "l10n/language.h"

#include "l10n/traditional.h"

#include <optional>

namespace Language {

Lang fromCode(QStringView code)
{
    // Normalizes the code, so "ZH_tw" and "zh-TW" compare alike; any code not starting with "zh"
    // gives English.
    const QString c = code.trimmed().toString().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (!c.startsWith(QLatin1String("zh")))
        return Lang::En;
    if (c.contains(QLatin1String("tw")) || c.contains(QLatin1String("hant")) ||
        c.contains(QLatin1String("hk")) || c.contains(QLatin1String("mo")))
        return Lang::ZhTw;
    return Lang::Zh;
}

std::optional<Lang> fromAcceptLanguage(QStringView header)
{
    // Only the first entry counts and quality weights are ignored, so "fr;q=0.9, zh" gives En.
    const QString first = header.toString().section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0);
    // An empty entry or "*" gives no language rather than English.
    if (first.trimmed().isEmpty() || first.trimmed() == QLatin1String("*"))
        return std::nullopt;
    return fromCode(first);
}

QString code(Lang lang)
{
    switch (lang) {
    case Lang::Zh:
        return QStringLiteral("zh");
    case Lang::ZhTw:
        return QStringLiteral("zh-TW");
    case Lang::En:
        break;
    }
    return QStringLiteral("en");
}

QString pick(Lang lang, const QString &zh, const QString &en)
{
    switch (lang) {
    case Lang::Zh:
        return zh;
    case Lang::ZhTw:
        return Traditional::convert(zh);
    case Lang::En:
        break;
    }
    return en;
}

QString pick(Lang lang, const QString &zh, const QString &zhTw, const QString &en)
{
    switch (lang) {
    case Lang::Zh:
        return zh;
    case Lang::ZhTw:
        return zhTw;
    case Lang::En:
        break;
    }
    return en;
}

} // namespace Language
