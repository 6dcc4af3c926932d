#pragma once

#include "l10n/app_localizations.h"
#include "l10n/ui_language_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class PreferencesStore;
class QQmlEngine;
class QJSEngine;

// The UI language, kept in "locale" ("zh", "zh_Hant", "en", "en_US").
class LocaleProvider : public UiLanguageSource
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One value: its parts change with it.
    Q_PROPERTY(QString locale READ localeText NOTIFY localeChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY localeChanged)
    Q_PROPERTY(QString region READ region NOTIFY localeChanged)
    // 0 simplified Chinese, 1 traditional Chinese, 2 English (the column of every text
    // table). Only a change of column re-translates ("en" to "en_US" does not).
    Q_PROPERTY(int uiLanguage READ uiLanguageInt NOTIFY uiLanguageChanged)
public:
    explicit LocaleProvider(PreferencesStore &store, QObject *parent = nullptr);
    ~LocaleProvider() override;

    // Reads "locale"; writes "en_US" on a first start. Never notifies.
    void initialize();

    const AppLocale &locale() const { return m_locale; }
    QString localeText() const { return m_locale.toString(); }
    QString languageCode() const { return m_locale.languageCode; }
    QString region() const { return m_locale.region; }
    UiLanguage uiLanguage() const override;
    int uiLanguageInt() const { return int(uiLanguage()); }

    void setLocale(const AppLocale &locale);
    Q_INVOKABLE void setLocale(const QString &languageCode, const QString &region = {})
    {
        setLocale(AppLocale{languageCode, region});
    }

    static inline const QString storageKey = QStringLiteral("locale");

    static LocaleProvider *instance();
    static LocaleProvider *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    // Any change of the locale: the root view rebuilds on it.
    void localeChanged();
    // uiLanguageChanged (from UiLanguageSource): only when the text column changes.

private:
    PreferencesStore &m_store;
    AppLocale m_locale;
};
