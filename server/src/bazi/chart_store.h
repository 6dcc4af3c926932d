#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class Database;

// Charts made for each user. The price of a chart also pays for one
// follow-up: its AI analysis, or the dream interpretation it was made for.
class ChartStore
{
public:
    explicit ChartStore(Database &db);

    qint64 add(qint64 userId, const QJsonObject &result);
    // Uses the unused follow-up of the newest chart with these eight
    // characters and name, and returns that chart's id.
    std::optional<qint64> takeFollowUp(qint64 userId, const QString &eightCharacters, const QString &name);
    std::optional<qint64> takeFollowUp(qint64 userId, qint64 chartId);
    // Gives a follow-up back when the work it paid for failed.
    void restoreFollowUp(qint64 chartId);

private:
    Database &m_db;
};
