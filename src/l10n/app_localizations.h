#pragma once

#include "utils/app_error.h"

#include <QString>
#include <memory>

// A locale as the app stores it: a language code and an optional region subtag.
// Traditional Chinese is language "zh" with region "Hant" (text form "zh_Hant").
struct AppLocale
{
    QString languageCode = QStringLiteral("en");
    QString region = QStringLiteral("US");

    // "zh" -> zh/none, "zh_Hant" -> zh/Hant, "en_US_x" -> en/US (further parts ignored)
    static AppLocale fromString(const QString &text);
    // language code alone, or language "_" region
    QString toString() const;
    bool operator==(const AppLocale &other) const = default;
};

// The UI language; it picks the column of every three-language text.
enum class UiLanguage { Zh = 0, ZhHant = 1, En = 2 };

class UnsupportedLocaleError : public AppError
{
public:
    using AppError::AppError;
};

// The localisation object. The variant is what the rest of the app tests; the two
// members are the only texts looked up by key.
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;
    virtual UiLanguage language() const = 0;
    virtual QString aiThinking() const = 0;
    virtual QString stillProcessing(int seconds) const = 0;

    static bool isSupported(const AppLocale &locale);
};

class AppLocalizationsZh : public AppLocalizations
{
public:
    UiLanguage language() const override { return UiLanguage::Zh; }
    QString aiThinking() const override;
    QString stillProcessing(int seconds) const override;
};

class AppLocalizationsZhHant : public AppLocalizations
{
public:
    UiLanguage language() const override { return UiLanguage::ZhHant; }
    QString aiThinking() const override;
    QString stillProcessing(int seconds) const override;
};

class AppLocalizationsEn : public AppLocalizations
{
public:
    UiLanguage language() const override { return UiLanguage::En; }
    QString aiThinking() const override;
    QString stillProcessing(int seconds) const override;
};

// Throws UnsupportedLocaleError for a language other than zh or en.
const AppLocalizations &lookupAppLocalizations(const AppLocale &locale);
const AppLocalizations &appLocalizationsFor(UiLanguage language);
