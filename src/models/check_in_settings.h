#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The check-in reward settings as the settings call reports them.
struct CheckInSettings
{
    qint64 dailyPoints = 0;
    // Day count -> extra credits, in the order the server's object lists them.
    QList<QPair<qint64, qint64>> continuousRule{};

    // From the JSON text of the settings object. Text, not a QJsonObject: the rule
    // order is the order of the object's keys, which QJsonObject sorts away.
    // Throws FormatError for text that is not an object, a "daily_points" that is not
    // an integer, a "continuous_rule" that is not an object, a rule key that is not a
    // decimal integer or a rule value that is not an integer.
    static CheckInSettings fromJson(const QByteArray &json);
    // Compact JSON text, the rules in their order with the day counts as decimal keys.
    QByteArray toJson() const;

    bool operator==(const CheckInSettings &) const = default;
};

namespace CheckInJson {
// The members of a JSON object text in document order: each key (decoded) with the
// raw text of its value. Throws FormatError when the text is not one JSON object.
QList<QPair<QString, QByteArray>> members(const QByteArray &objectText);
} // namespace CheckInJson
