#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// Reading and writing the fields of stored records. A value of the wrong type fails
// the record (FormatError); absent and null are "not there".
namespace StoredFields {

// None when absent or null.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key);
// Empty when absent or null.
inline QString text(const QJsonObject &json, const QString &key) { return optionalText(json, key).value_or(QString()); }
// Must be a text.
QString requiredText(const QJsonObject &json, const QString &key);
// False when absent or null.
bool flag(const QJsonObject &json, const QString &key);

// Local date and time, ISO-8601 with milliseconds and without a zone; a stored time
// with a zone is read in local time.
QDateTime parseLocalTime(const QString &text);
QString formatLocalTime(const QDateTime &time);

} // namespace StoredFields
