#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Field readers shared by the two check-in records. Each throws FormatError for a
// present value of the wrong type and gives the default for an absent or null one.
namespace CheckInJson {
bool boolField(const QJsonObject &json, const QString &key);
qint64 integerField(const QJsonObject &json, const QString &key);
// A JSON number that holds a whole 64-bit value (1 and 1.0 alike); none otherwise.
std::optional<qint64> wholeNumber(const QJsonValue &value);
// Optional sign and decimal digits, nothing else, within 64 bits; none otherwise.
std::optional<qint64> parseDecimal(const QString &text);
} // namespace CheckInJson

// The user's check-in state as the status call reports it. Every key is optional;
// an absent or null one reads as false, 0 or an empty list.
struct CheckInStatus
{
    bool todayChecked = false;
    qint64 continuousDays = 0;
    qint64 maxContinuousDays = 0;
    // Dates of this month's check-ins, "year-month-day".
    QStringList monthRecords{};
    qint64 totalPoints = 0;

    // A present value of the wrong type (a number as text, a day list that is not a
    // list of texts) throws FormatError.
    static CheckInStatus fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // The day of one month record: the third of exactly three "-"-separated parts
    // as a decimal number; 0 for any other shape. Year and month are not compared.
    static int recordDay(const QString &record);
    // The days that monthRecords mark (0 included when a record is malformed).
    QSet<int> checkedDays() const;

    bool operator==(const CheckInStatus &) const = default;
};
