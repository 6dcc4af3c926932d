#pragma once

#include "utils/app_error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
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

// One stored entry as a JSON object; FormatError says what is wrong with it.
QJsonObject object(const QString &text);
// Logs, under `what`, an entry of a stored list that was left out.
void logSkipped(const QString &what, qsizetype index, const std::exception &why);

// The readable records of a stored list of JSON objects: a damaged entry costs only
// itself (logged under `what`).
template <typename Record>
QList<Record> readList(const QStringList &texts, const QString &what)
{
    QList<Record> records;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        try {
            records.append(Record::fromJson(object(texts.at(i))));
        } catch (const FormatError &e) {
            logSkipped(what, i, e);
        }
    }
    return records;
}

} // namespace StoredFields
