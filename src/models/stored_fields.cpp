#include "models/stored_fields.h"

#include "utils/app_error.h"

namespace StoredFields {

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(key));
    return value.toString();
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(key));
    return value.toString();
}

bool flag(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw FormatError(QStringLiteral("\"%1\" is not a bool").arg(key));
    return value.toBool();
}

QDateTime parseLocalTime(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw FormatError(QStringLiteral("Invalid date format: ") + text);
    return parsed.toLocalTime();
}

// Qt keeps milliseconds only, so the microseconds the format allows are always zero
// and never written.
QString formatLocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace StoredFields
