#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class PreferencesStore;
class SystemTheme;
class QQmlEngine;
class QJSEngine;

// The user's theme choice (light, dark, or follow the system), kept in "theme_mode".
class ThemeProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int themeMode READ themeModeInt NOTIFY themeModeChanged)
    // Follows the operating system in system mode, so it can change on its own.
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY isDarkModeChanged)
public:
    enum class ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)

    ThemeProvider(PreferencesStore &store, SystemTheme &system, QObject *parent = nullptr);
    ~ThemeProvider() override;

    // Reads "theme_mode"; an unknown text gives system, an absent one changes nothing.
    void initialize();

    ThemeMode themeMode() const { return m_themeMode; }
    int themeModeInt() const { return int(m_themeMode); }
    bool isDarkMode() const;

    void setThemeMode(ThemeMode mode);
    Q_INVOKABLE void setThemeModeInt(int mode) { setThemeMode(ThemeMode(qBound(0, mode, 2))); }
    // The header's one-press toggle: from whatever is shown to the opposite.
    Q_INVOKABLE void toggle() { setThemeMode(isDarkMode() ? ThemeMode::Light : ThemeMode::Dark); }

    static QString storedText(ThemeMode mode);
    static inline const QString storageKey = QStringLiteral("theme_mode");

    // The process-wide instance QML sees (set by the one created at start-up).
    static ThemeProvider *instance();
    static ThemeProvider *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void themeModeChanged();
    void isDarkModeChanged();

private:
    // Emits isDarkModeChanged when what is shown flipped since the last call.
    void updateDark();

    PreferencesStore &m_store;
    SystemTheme &m_system;
    ThemeMode m_themeMode = ThemeMode::System;
    bool m_shownDark = false;
};
