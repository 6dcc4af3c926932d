#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

// Reading and writing the fields of catalogue records from the server's JSON. A value
// of the wrong type raises FormatError; absent and null are "not there".
namespace CatalogueFields {

bool absent(const QJsonObject &json, const QString &key);
// Whole JSON numbers only.
std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key);
std::optional<int> optionalInt(const QJsonObject &json, const QString &key);
qint64 requiredInteger(const QJsonObject &json, const QString &key);
std::optional<QString> optionalText(const QJsonObject &json, const QString &key);
QString requiredText(const QJsonObject &json, const QString &key);
// A text the views show, cut to maxLength characters (utils/text_cut.h).
std::optional<QString> optionalShownText(const QJsonObject &json, const QString &key, qsizetype maxLength);
// A list whose plain elements (numbers, texts, booleans) each become text.
std::optional<QStringList> optionalTags(const QJsonObject &json, const QString &key);
// ISO 8601, with "T" or a space between date and time.
std::optional<QDateTime> optionalTime(const QJsonObject &json, const QString &key);
[[noreturn]] void wrongType(const QString &key, const char *expected);

// The value, or JSON null when absent.
template <typename T>
QJsonValue orNull(const std::optional<T> &v)
{
    if (!v)
        return QJsonValue(QJsonValue::Null);
    if constexpr (std::is_same_v<T, QStringList>)
        return QJsonArray::fromStringList(*v);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return v->toString(Qt::ISODateWithMs);
    else if constexpr (std::is_integral_v<T>)
        return QJsonValue(double(*v));
    else
        return QJsonValue(*v);
}

} // namespace CatalogueFields
