#pragma once

#include <QObject>
#include <QTranslator>

class QQmlEngine;
class UiLanguageSource;

// The toolkit's own texts (built-in controls and dialogs) and the default QLocale
// follow the UI language: Qt's zh_CN translations for simplified Chinese, zh_TW for
// traditional Chinese, none for English.
class ToolkitTranslations : public QObject
{
    Q_OBJECT
public:
    ToolkitTranslations(QQmlEngine &engine, UiLanguageSource &language, QObject *parent = nullptr);

private:
    void apply();

    QQmlEngine &m_engine;
    UiLanguageSource &m_language;
    QTranslator m_translator;
    bool m_installed = false;
};
