/*
 * Converts between the text and structured forms of a locale and hands out one of three shared
 * localisation objects, chosen either by UI language or by locale. lookupAppLocalizations maps a
 * locale onto a UiLanguage and defers to appLocalizationsFor, which owns the objects. Any language
 * other than zh or en is rejected with an exception.
 */
#include "l10n/app_localizations.h"

#include <QStringList>

AppLocale AppLocale::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('_'));
    AppLocale l;
    // value(0) and the size test cover missing parts: "en" gives an empty region rather than the
    // member default "US", and "zh_Hant_x" gives zh/Hant.
    l.languageCode = parts.value(0);
    l.region = parts.size() >= 2 ? parts[1] : QString();
    return l;
}

QString AppLocale::toString() const
{
    return region.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + region;
}

bool AppLocalizations::isSupported(const AppLocale &locale)
{
    return locale.languageCode == QLatin1String("en") || locale.languageCode == QLatin1String("zh");
}

QString AppLocalizationsZh::aiThinking() const { return QStringLiteral("AI 正在思考..."); }
QString AppLocalizationsZh::stillProcessing(int seconds) const
{
    return QStringLiteral("【正在处理您的请求... (%1秒)】").arg(seconds);
}

QString AppLocalizationsZhHant::aiThinking() const { return QStringLiteral("AI 正在思考..."); }
QString AppLocalizationsZhHant::stillProcessing(int seconds) const
{
    return QStringLiteral("【正在處理您的請求... (%1秒)】").arg(seconds);
}

QString AppLocalizationsEn::aiThinking() const { return QStringLiteral("AI is thinking..."); }
QString AppLocalizationsEn::stillProcessing(int seconds) const
{
    return QStringLiteral("Still processing your request... (%1s)").arg(seconds);
}

const AppLocalizations &appLocalizationsFor(UiLanguage language)
{
    // These are function-local statics, built on the first call and alive until exit, so the
    // returned references never dangle. Any value outside the three enumerators falls through to
    // English.
    static const AppLocalizationsZh zh;
    static const AppLocalizationsZhHant zhHant;
    static const AppLocalizationsEn en;
    switch (language) {
    case UiLanguage::Zh:
        return zh;
    case UiLanguage::ZhHant:
        return zhHant;
    case UiLanguage::En:
        break;
    }
    return en;
}

const AppLocalizations &lookupAppLocalizations(const AppLocale &locale)
{
    // This is checked before plain zh, which would otherwise catch zh_Hant. Any other zh region,
    // such as zh_TW, gives simplified Chinese, and en with any region gives English.
    if (locale.languageCode == QLatin1String("zh") && locale.region == QLatin1String("Hant"))
        return appLocalizationsFor(UiLanguage::ZhHant);
    if (locale.languageCode == QLatin1String("en"))
        return appLocalizationsFor(UiLanguage::En);
    if (locale.languageCode == QLatin1String("zh"))
        return appLocalizationsFor(UiLanguage::Zh);
    throw UnsupportedLocaleError(QStringLiteral("Unsupported locale: \"%1\"").arg(locale.toString()));
}
