/*
 * Keeps Qt's own translations and the default QLocale in step with the UI language. The settings
 * are applied once on construction and again on every language change, each time followed by a QML
 * retranslate so shown texts update.
 */
#include "l10n/toolkit_translations.h"

#include "providers/locale_provider.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>

ToolkitTranslations::ToolkitTranslations(QQmlEngine &engine, LocaleProvider &locale, QObject *parent)
    : QObject(parent), m_engine(engine), m_locale(locale)
{
    apply();
    connect(&m_locale, &LocaleProvider::uiLanguageChanged, this, &ToolkitTranslations::apply);
}

void ToolkitTranslations::apply()
{
    // The previous translator is removed first, so switching to English leaves no Chinese toolkit
    // texts installed.
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    QString qtLocale;
    switch (m_locale.uiLanguage()) {
    case UiLanguage::Zh:
        qtLocale = QStringLiteral("zh_CN");
        break;
    case UiLanguage::ZhHant:
        qtLocale = QStringLiteral("zh_TW");
        break;
    case UiLanguage::En:
        qtLocale = QStringLiteral("en_US");
        break;
    }
    QLocale::setDefault(QLocale(qtLocale));
    // English needs no file. If loading fails, nothing is installed and the toolkit stays in
    // English.
    if (qtLocale != QLatin1String("en_US") &&
        m_translator.load(QStringLiteral("qt_") + qtLocale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        m_installed = QCoreApplication::installTranslator(&m_translator);
    }
    m_engine.retranslate();
}
