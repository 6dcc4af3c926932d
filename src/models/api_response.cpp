/*
 * Serialises ApiResponse by hand to fix its key order, and reads it back leniently except for a
 * data value that is not text.
 */
#include "models/api_response.h"

#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One value as compact JSON text (QJsonDocument only serialises containers).
QByteArray jsonText(const QJsonValue &value)
{
    // Wraps the value in a one-element array and drops the brackets: true gives "[true]", then
    // "true".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue dataValue(const std::optional<QString> &data)
{
    return data ? QJsonValue(*data) : QJsonValue(QJsonValue::Null);
}
} // namespace

QByteArray ApiResponse::toJson() const
{
    return QByteArrayLiteral("{\"success\":") + jsonText(success) + QByteArrayLiteral(",\"data\":") +
           jsonText(dataValue(data)) + QByteArrayLiteral(",\"message\":") + jsonText(message) + '}';
}

QJsonObject ApiResponse::toJsonObject() const
{
    return {{QStringLiteral("success"), success},
            {QStringLiteral("data"), dataValue(data)},
            {QStringLiteral("message"), message}};
}

ApiResponse ApiResponse::fromJson(const QJsonObject &json)
{
    ApiResponse r;
    // A missing or non-boolean success reads as false, and a non-text message reads as empty.
    r.success = json.value(QStringLiteral("success")).toBool(false);
    const QJsonValue data = json.value(QStringLiteral("data"));
    // Null and a missing key both leave data unset.
    if (data.isString())
        r.data = data.toString();
    else if (!data.isNull() && !data.isUndefined())
        throw FormatError(QStringLiteral("ApiResponse: \"data\" is not a text"));
    r.message = json.value(QStringLiteral("message")).toString();
    return r;
}
