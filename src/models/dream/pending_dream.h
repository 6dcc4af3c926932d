#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// A dream interpretation paid for and not yet saved: the task the server is working
// on, what was asked, and the interpretation once the server has it.
struct PendingDream
{
    QString taskId;
    QString userName;
    QString dreamContent;
    QString gender;        // "男" or "女"
    QString birthDate;     // year-month-day
    QDateTime submittedAt;
    std::optional<QJsonObject> result; // the finished task's "data"

    // "result" only when known; "submittedAt" ISO-8601 with milliseconds, no zone.
    QByteArray toJsonText() const;
    // Raises FormatError when a text key is missing, "submittedAt" does not parse or
    // "result" is there and no object.
    static PendingDream fromJson(const QJsonObject &json);
};
