#pragma once

#include <QList>
#include <QString>

// One node of the address tree: a country, a province or state, or a city.
struct AddressData
{
    QString code;
    QString name;
    // Provinces of a country, cities of a province or country; empty for cities.
    QList<AddressData> children;

    // The first node whose code equals `code` exactly, or nullptr.
    static const AddressData *findByCode(const QList<AddressData> &nodes, const QString &code);

    bool operator==(const AddressData &other) const;
};
