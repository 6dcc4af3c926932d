#pragma once

#include "models/address_data.h"
#include "services/chart/address_service.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Points the address service at a folder of small files for one test and forgets
// whatever tree a previous test loaded.
struct AddressFixture
{
    QTemporaryDir dir;

    explicit AddressFixture(const QString &assets = QStringLiteral(LUMORA_ADDRESS_FIXTURES))
    {
        AddressService::resetForTests();
        AddressService::setAssetDirectory(assets);
    }
    ~AddressFixture()
    {
        AddressService::resetForTests();
        AddressService::setAssetDirectory({});
    }

    // Serves `xml` as the file of `languageCode` from the temporary folder.
    void serve(const QString &languageCode, const QByteArray &xml)
    {
        AddressService::setAssetDirectory(dir.path());
        QFile file(dir.filePath(AddressService::assetFileFor(languageCode)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(xml);
    }
};

// "code:name" per node, children in brackets: CN:China[11:Beijing[1:Dongcheng]].
inline QString outline(const QList<AddressData> &nodes)
{
    QStringList parts;
    for (const AddressData &n : nodes)
        parts << n.code + QLatin1Char(':') + n.name
                     + (n.children.isEmpty() ? QString() : QLatin1Char('[') + outline(n.children) + QLatin1Char(']'));
    return parts.join(QLatin1Char(' '));
}

inline QStringList namesOf(const QList<AddressData> &nodes)
{
    QStringList names;
    for (const AddressData &n : nodes)
        names << n.name;
    return names;
}
