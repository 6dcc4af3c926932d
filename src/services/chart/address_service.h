#pragma once

#include "l10n/app_localizations.h"
#include "models/address_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The address tree of the birthplace picker, read from one of two XML files
// (English names for language "en", Chinese names otherwise) and kept for the
// whole process. Everything here runs on the UI thread.
class AddressService
{
public:
    AddressService() = delete;

    // Loads the tree for the locale's language unless it is already loaded for it.
    // A failure leaves an empty tree and nothing marked loaded, so the next call
    // tries again.
    static QCoro::Task<> loadAddressData(const AppLocale &locale);
    // The same, synchronously; true when a tree for the language is in memory.
    static bool loadAddressDataNow(const AppLocale &locale);

    static const QList<AddressData> &countries();
    static bool isLoaded();
    // The language code of the loaded tree; empty while nothing is loaded.
    static QString loadedLanguageCode();

    // The country exists, has children, and its first child has children.
    static bool hasProvinceLevel(const QString &countryCode);
    static QList<AddressData> getProvincesByCountry(const QString &countryCode);
    // Without a province level the country's own children, else the province's.
    static QList<AddressData> getCitiesByProvince(const QString &countryCode, const QString &provinceCode);
    static QList<AddressData> getDistrictsByCity(const QString &countryCode, const QString &provinceCode,
                                                 const QString &cityCode);

    // The file read for a language code: "LocList1.xml" for "en", else "LocList2.xml".
    static QString assetFileFor(const QString &languageCode);
    // Parses one address document; throws FormatError when it is not well-formed XML.
    static QList<AddressData> parse(const QByteArray &xml);

    // Tests: read the files from another folder (default ":/assets/address"),
    // forget the loaded tree.
    static void setAssetDirectory(const QString &directory);
    static QString assetDirectory();
    static void resetForTests();
    // How many files were read since the last reset (tests).
    static int readCount();
};
