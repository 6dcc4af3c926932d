/*
 * Exposes the current UI language to QML, together with a picker function that returns the
 * argument for that language. Both properties are re-notified whenever the locale provider reports
 * a language change.
 */
#include "l10n/l10n_singleton.h"

#include "providers/locale_provider.h"

#include <QJSEngine>

L10nSingleton::L10nSingleton(QJSEngine *engine, QObject *parent) : QObject(parent)
{
    // The index order matches the UiLanguage values, so tr3 can index m_pick by the language
    // number.
    m_pick[0] = engine->evaluate(QStringLiteral("(function (zh, zhHant, en) { return zh; })"));
    m_pick[1] = engine->evaluate(QStringLiteral("(function (zh, zhHant, en) { return zhHant; })"));
    m_pick[2] = engine->evaluate(QStringLiteral("(function (zh, zhHant, en) { return en; })"));
    if (auto *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, &L10nSingleton::changed);
}

int L10nSingleton::language() const
{
    auto *locale = LocaleProvider::instance();
    return locale ? locale->uiLanguageInt() : int(UiLanguage::En);
}

// qBound keeps an out-of-range integer from the provider inside the three-slot array.
QJSValue L10nSingleton::tr3() const { return m_pick[qBound(0, language(), 2)]; }

L10nSingleton *L10nSingleton::create(QQmlEngine *, QJSEngine *engine) { return new L10nSingleton(engine); }
