/*
 * Keeps the chosen locale, read once from the preferences store at construction and written back
 * on every change. setLocale emits localeChanged for any new value, but uiLanguageChanged only
 * when the derived text column moves, so the two kinds of listener can react separately.
 */
#include "providers/locale_provider.h"

#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QQmlEngine>

namespace {
LocaleProvider *g_instance = nullptr;
} // namespace

LocaleProvider::LocaleProvider(PreferencesStore &store, QObject *parent)
    : UiLanguageSource(parent), m_store(store)
{
    initialize();
    g_instance = this;
}

LocaleProvider::~LocaleProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void LocaleProvider::initialize()
{
    const auto saved = m_store.getString(storageKey);
    // On a first start the default locale is saved at once, so every later start takes the saved
    // branch.
    if (!saved) {
        m_locale = AppLocale{};
        if (!m_store.setString(storageKey, m_locale.toString()))
            AppLogger::error(QStringLiteral("保存语言设置失败"));
        return;
    }
    m_locale = AppLocale::fromString(*saved);
}

UiLanguage LocaleProvider::uiLanguage() const
{
    // A stored language the app does not speak falls back to English rather than failing.
    if (!AppLocalizations::isSupported(m_locale))
        return UiLanguage::En;
    return lookupAppLocalizations(m_locale).language();
}

void LocaleProvider::setLocale(const AppLocale &locale)
{
    if (locale == m_locale)
        return;
    // Read before m_locale is replaced, because uiLanguage() is derived from m_locale.
    const UiLanguage before = uiLanguage();
    m_locale = locale;
    // A failed save is only logged; the new locale still applies for this run.
    if (!m_store.setString(storageKey, locale.toString()))
        AppLogger::error(QStringLiteral("保存语言设置失败"));
    Q_EMIT localeChanged();
    if (uiLanguage() != before)
        Q_EMIT uiLanguageChanged();
}

LocaleProvider *LocaleProvider::instance() { return g_instance; }

LocaleProvider *LocaleProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}
