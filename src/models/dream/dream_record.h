#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One saved dream interpretation, as the dream history stores it.
struct DreamRecord
{
    QString id;            // the save time in milliseconds, as decimal text
    QString userName;
    QString dreamContent;
    QJsonObject result;    // the interpretation ("content" or "partial_content")
    QString gender;        // "男" or "女"
    QString birthDate;     // year-month-day
    QDateTime savedAt;

    // The seven keys in order; "savedAt" ISO-8601 with fractional seconds, no zone.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // Raises FormatError when a text key is missing or no text, "savedAt" does not
    // parse, or "result" is neither an object nor a text (a text becomes {"content": text}).
    static DreamRecord fromJson(const QJsonObject &json);
    // "yyyy年M月d日 HH:mm" for "zh", otherwise "MMM d, yyyy HH:mm" in English.
    QString formattedDate(const QString &languageCode) const;
};
