/*
 * Stores the user's theme mode and derives whether the dark look is shown, either from the mode
 * alone or, in system mode, from SystemTheme. m_shownDark holds the last announced value, so
 * isDarkModeChanged fires only on a real flip, whether the user changed the mode or the system's
 * preference changed.
 */
#include "providers/theme_provider.h"

#include "providers/system_theme.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QQmlEngine>

namespace {
ThemeProvider *g_instance = nullptr;
} // namespace

ThemeProvider::ThemeProvider(PreferencesStore &store, SystemTheme &system, QObject *parent)
    : QObject(parent), m_store(store), m_system(system)
{
    initialize();
    connect(&m_system, &SystemTheme::isDarkChanged, this, &ThemeProvider::updateDark);
    g_instance = this;
}

ThemeProvider::~ThemeProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

// initialize compares saved texts against these values, so changing a text makes choices saved
// under the old one read as system.
QString ThemeProvider::storedText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("ThemeMode.light");
    case ThemeMode::Dark:
        return QStringLiteral("ThemeMode.dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("ThemeMode.system");
}

void ThemeProvider::initialize()
{
    const auto saved = m_store.getString(storageKey);
    if (saved) {
        m_themeMode = ThemeMode::System;
        for (ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
            if (storedText(mode) == *saved) {
                m_themeMode = mode;
                break;
            }
        }
    }
    // Reading never notifies; later changes are measured from here.
    m_shownDark = isDarkMode();
}

bool ThemeProvider::isDarkMode() const
{
    switch (m_themeMode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        break;
    }
    // System mode: the SystemTheme answer, which may itself be that class's fixed override.
    return m_system.isDark();
}

void ThemeProvider::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    if (!m_store.setString(storageKey, storedText(mode)))
        AppLogger::error(QStringLiteral("保存主题设置失败"));
    // The screen follows the choice even if saving failed; it is only lost on restart.
    Q_EMIT themeModeChanged();
    // Example: going from System while it shows dark to Dark emits themeModeChanged, but
    // updateDark stays silent because what is shown did not change.
    updateDark();
}

void ThemeProvider::updateDark()
{
    const bool dark = isDarkMode();
    if (dark == m_shownDark)
        return;
    m_shownDark = dark;
    Q_EMIT isDarkModeChanged();
}

ThemeProvider *ThemeProvider::instance() { return g_instance; }

ThemeProvider *ThemeProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}
