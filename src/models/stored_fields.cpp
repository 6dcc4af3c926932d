/*
 * Implements the StoredFields readers for records kept as JSON text. Each reader checks a key's
 * JSON type and throws FormatError naming the key, so readList can drop just that entry. Times are
 * converted to local time both when read and when written.
 */
#include "models/stored_fields.h"

#include "utils/app_error.h"
#include "utils/app_logger.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace StoredFields {

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // Undefined means the key is absent. Both absent and null give nullopt, while any other
    // non-text value throws.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(key));
    return value.toString();
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // Absent and null also fail here, because neither of them is a string.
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
    // A text without milliseconds or without a zone also parses. An invalid or empty text throws
    // and shows the text in the message.
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw FormatError(QStringLiteral("Invalid date format: ") + text);
    // A time stored with a zone is converted to the same instant in local time.
    return parsed.toLocalTime();
}

// Qt keeps milliseconds only, so the microseconds the format allows are always zero
// and never written.
QString formatLocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace StoredFields

QJsonObject StoredFields::object(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Broken JSON reports the parser's message. Valid JSON that is not an object, such as [1],
    // reports "not an object".
    if (!doc.isObject())
        throw FormatError(error.error != QJsonParseError::NoError ? error.errorString()
                                                                  : QStringLiteral("not an object"));
    return doc.object();
}

void StoredFields::logSkipped(const QString &what, qsizetype index, const std::exception &why)
{
    // index is the entry's position in the stored list, counted from 0.
    AppLogger::error(what, QStringLiteral("entry %1 skipped: %2").arg(index).arg(errorText(why)));
}
