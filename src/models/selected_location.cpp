/*
 * Converts a SelectedLocation to and from the variant maps that pass between C++ and QML.
 */
#include "models/selected_location.h"

#include <QJSValue>

QVariantMap SelectedLocation::toVariantMap() const
{
    return {{QStringLiteral("country"), country},
            {QStringLiteral("province"), province},
            {QStringLiteral("city"), city},
            {QStringLiteral("district"), district}};
}

SelectedLocation SelectedLocation::fromVariant(const QVariant &value)
{
    QVariant plain = value;
    // A result handed over from QML may still be wrapped as a script value.
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QVariantMap map;
    // Both maps and hashes are accepted. Any other type, including a list or an invalid variant,
    // gives an all-empty location.
    if (plain.typeId() == QMetaType::QVariantMap)
        map = plain.toMap();
    else if (plain.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = plain.toHash();
        // The hash is copied key by key into a map so that one lookup serves both forms.
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
    } else
        return {};
    // A missing key gives an invalid QVariant, whose text is empty. Non-text values go through
    // QVariant::toString, so the number 5 becomes "5".
    const auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    return {text("country"), text("province"), text("city"), text("district")};
}
