#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The picker's answer: display names, empty where a level does not apply.
struct SelectedLocation
{
    QString country;
    QString province;
    QString city;
    QString district;

    // Keys "country", "province", "city", "district".
    QVariantMap toVariantMap() const;
    // Anything but a map gives an empty location; absent keys read as empty.
    static SelectedLocation fromVariant(const QVariant &value);

    bool operator==(const SelectedLocation &) const = default;
};
