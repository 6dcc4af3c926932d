/*
 * Keeps one check_ins row per user and day, keyed by ISO date text from the server clock, and
 * derives streaks and totals from those rows. checkIn reads the latest row and computes the streak
 * and points. It then inserts the row and credits the ledger inside one transaction. status reads
 * today's and yesterday's rows, the all-time maximum streak and points sum, and the days checked
 * this month.
 */
#include "checkin/checkin_service.h"

#include "accounts/credit_ledger.h"
#include "core/database.h"
#include "core/server_clock.h"

#include <QDate>
#include <QSqlQuery>

namespace {

// ISO yyyy-MM-dd text sorts in date order, which the range comparisons and ORDER BY day rely on.
QString dayText(const QDate &d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

const QList<QPair<int, int>> &CheckinService::streakRules()
{
    static const QList<QPair<int, int>> rules{{3, 5}, {7, 15}, {15, 30}, {30, 60}};
    return rules;
}

CheckinService::CheckinService(Database &db, ServerClock &clock, CreditLedger &credits)
    : m_db(db), m_clock(clock), m_credits(credits)
{
}

CheckinService::Status CheckinService::status(qint64 userId) const
{
    Status s;
    const QDate today = m_clock.today();
    QSqlQuery recent =
        m_db.run(QStringLiteral("SELECT day, streak FROM check_ins WHERE user_id = ? AND day IN (?, ?)"),
                 {userId, dayText(today), dayText(today.addDays(-1))});
    qint64 yesterdayStreak = 0;
    while (recent.next()) {
        if (recent.value(0).toString() == dayText(today)) {
            s.todayChecked = true;
            s.continuousDays = recent.value(1).toLongLong();
        } else {
            yesterdayStreak = recent.value(1).toLongLong();
        }
    }
    if (!s.todayChecked)
        s.continuousDays = yesterdayStreak; // the streak is still alive until today ends

    QSqlQuery totals = m_db.run(
        QStringLiteral(
            "SELECT COALESCE(MAX(streak), 0), COALESCE(SUM(points), 0) FROM check_ins WHERE user_id = ?"),
        {userId});
    if (totals.next()) {
        s.maxContinuousDays = totals.value(0).toLongLong();
        s.totalPoints = totals.value(1).toLongLong();
    }
    // The month range runs from day 1 to the day before next month's first day, e.g. day 1 to day
    // 30 in a 30-day month.
    const QDate first(today.year(), today.month(), 1);
    QSqlQuery month = m_db.run(
        QStringLiteral("SELECT day FROM check_ins WHERE user_id = ? AND day >= ? AND day <= ? ORDER BY day"),
        {userId, dayText(first), dayText(first.addMonths(1).addDays(-1))});
    while (month.next())
        s.monthRecords << month.value(0).toString();
    return s;
}

CheckinService::Result CheckinService::checkIn(qint64 userId)
{
    Result r;
    const QDate today = m_clock.today();
    QSqlQuery last = m_db.run(
        QStringLiteral(
            "SELECT day, streak FROM check_ins WHERE user_id = ? AND day <= ? ORDER BY day DESC LIMIT 1"),
        {userId, dayText(today)});
    // With no earlier row, or a gap of more than one day, the streak restarts at 1. Only a row
    // from yesterday extends it, so a streak of 6 yesterday gives 7 today.
    qint64 streak = 1;
    if (last.next()) {
        const QDate lastDay = QDate::fromString(last.value(0).toString(), Qt::ISODate);
        if (lastDay == today) {
            r.alreadyChecked = true;
            return r;
        }
        if (lastDay == today.addDays(-1))
            streak = last.value(1).toLongLong() + 1;
    }
    r.continuousDays = streak;
    r.dailyPoints = dailyPoints;
    // A bonus is paid only on the exact day the streak equals a rule's count. A streak of 7 earns
    // 15 extra, and day 8 earns none.
    for (const auto &[days, extra] : streakRules()) {
        if (streak == days)
            r.bonusPoints += extra;
    }
    Transaction tx(m_db);
    QSqlQuery insert = m_db.run(
        QStringLiteral("INSERT OR IGNORE INTO check_ins(user_id, day, streak, points) VALUES(?, ?, ?, ?)"),
        {userId, dayText(today), streak, r.dailyPoints + r.bonusPoints});
    // INSERT OR IGNORE writes nothing when another request has already stored today's row since
    // the read above. Zero affected rows, or a failed statement, is then reported as a repeat, and
    // the method returns before crediting or committing.
    if (!insert.isActive() || insert.numRowsAffected() != 1) {
        r.alreadyChecked = true;
        return r;
    }
    // The credit is made before commit() inside the same transaction as the new row.
    m_credits.credit(userId, r.dailyPoints + r.bonusPoints);
    tx.commit();
    return r;
}
