/*
 * Reads and writes the user's check-in status and defines the field readers that the settings
 * parser shares. Each reader gives a default for an absent or null key and throws FormatError for
 * a present value of the wrong type. As a result, fromJson either fills every field or fails as a
 * whole. recordDay and checkedDays turn the month's date texts into day numbers.
 */
#include "models/check_in_status.h"

#include "utils/app_error.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <limits>

namespace CheckInJson {

bool boolField(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isNull() || value.isUndefined())
        return false;
    throw FormatError(QStringLiteral("\"%1\" is not a boolean").arg(key));
}

qint64 integerField(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return 0;
    // A fraction, a number beyond 64 bits or a number written as text is not an integer here and
    // throws.
    if (const auto n = wholeNumber(value))
        return *n;
    throw FormatError(QStringLiteral("\"%1\" is not an integer").arg(key));
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // The parser keeps whole numbers that fit 64 bits as integers; anything else
    // (fractions, out of range) arrives as a double.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toInteger();
}

std::optional<qint64> parseDecimal(const QString &text)
{
    // Anchored, so spaces, exponents or any other characters give none. toLongLong then refuses
    // values beyond 64 bits, such as a twenty-digit text.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace CheckInJson

using CheckInJson::boolField;
using CheckInJson::integerField;

CheckInStatus CheckInStatus::fromJson(const QJsonObject &json)
{
    CheckInStatus s;
    s.todayChecked = boolField(json, QStringLiteral("today_checked"));
    s.continuousDays = integerField(json, QStringLiteral("continuous_days"));
    s.maxContinuousDays = integerField(json, QStringLiteral("max_continuous_days"));
    s.totalPoints = integerField(json, QStringLiteral("total_points"));

    const QJsonValue records = json.value(QStringLiteral("month_records"));
    if (records.isArray()) {
        // A single element that is not text fails the whole status rather than being skipped.
        for (const QJsonValue &entry : records.toArray()) {
            if (!entry.isString())
                throw FormatError(
                    QStringLiteral("CheckInStatus: \"month_records\" holds a value that is not a text"));
            s.monthRecords << entry.toString();
        }
    } else if (!records.isNull() && !records.isUndefined()) {
        throw FormatError(QStringLiteral("CheckInStatus: \"month_records\" is not a list"));
    }
    return s;
}

QJsonObject CheckInStatus::toJson() const
{
    // All five keys are always written, defaults included.
    return {{QStringLiteral("today_checked"), todayChecked},
            {QStringLiteral("continuous_days"), continuousDays},
            {QStringLiteral("max_continuous_days"), maxContinuousDays},
            {QStringLiteral("month_records"), QJsonArray::fromStringList(monthRecords)},
            {QStringLiteral("total_points"), totalPoints}};
}

int CheckInStatus::recordDay(const QString &record)
{
    const QStringList parts = record.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return 0;
    // A third part that is not decimal, or does not fit an int, becomes 0. "07" gives 7, while
    // "7th" gives 0.
    const qint64 day = CheckInJson::parseDecimal(parts.at(2)).value_or(0);
    return day >= std::numeric_limits<int>::min() && day <= std::numeric_limits<int>::max() ? int(day) : 0;
}

QSet<int> CheckInStatus::checkedDays() const
{
    QSet<int> days;
    // Repeated days collapse into one entry of the set.
    for (const QString &record : monthRecords)
        days.insert(recordDay(record));
    return days;
}
