/*
 * Stores computed charts and manages each chart's one-time follow-up flag. add saves the whole
 * reply as compact JSON next to its eight characters and name, the columns the follow-up lookup
 * matches on. takeFollowUp clears the flag on one chart and reports that chart's id, and
 * restoreFollowUp sets the flag again.
 */
#include "bazi/chart_store.h"

#include "core/database.h"
#include "core/server_clock.h"

#include <QJsonDocument>
#include <QSqlQuery>

ChartStore::ChartStore(Database &db) : m_db(db) {}

qint64 ChartStore::add(qint64 userId, const QJsonObject &result)
{
    QSqlQuery q = m_db.run(
        QStringLiteral(
            "INSERT INTO charts(user_id, eight_characters, name, result, created_ms) VALUES(?, ?, ?, ?, ?)"),
        {userId, result.value(QStringLiteral("eight_characters")).toString(),
         result.value(QStringLiteral("name")).toString(),
         QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), ServerClock::realNowMs()});
    // A return of 0 tells the caller that the insert failed.
    return q.isActive() ? q.lastInsertId().toLongLong() : 0;
}

std::optional<qint64> ChartStore::takeFollowUp(qint64 userId, const QString &eightCharacters,
                                               const QString &name)
{
    QSqlQuery q =
        m_db.run(QStringLiteral("SELECT id FROM charts WHERE user_id = ? AND eight_characters = ? AND "
                                "name = ? AND follow_up_paid = 1 ORDER BY id DESC LIMIT 1"),
                 {userId, eightCharacters, name});
    if (!q.next())
        return std::nullopt;
    // Picks the newest paid chart, then claims it through the id overload.
    return takeFollowUp(userId, q.value(0).toLongLong());
}

std::optional<qint64> ChartStore::takeFollowUp(qint64 userId, qint64 chartId)
{
    QSqlQuery q = m_db.run(
        QStringLiteral(
            "UPDATE charts SET follow_up_paid = 0 WHERE id = ? AND user_id = ? AND follow_up_paid = 1"),
        {chartId, userId});
    // The update matches only while the flag is 1, so of two takes on the same chart only the
    // first changes a row.
    if (!q.isActive() || q.numRowsAffected() != 1)
        return std::nullopt;
    return chartId;
}

void ChartStore::restoreFollowUp(qint64 chartId)
{
    m_db.run(QStringLiteral("UPDATE charts SET follow_up_paid = 1 WHERE id = ?"), {chartId});
}
