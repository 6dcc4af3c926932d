#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

class CreditLedger;
class Database;
class ServerClock;

// Daily check-ins on the business clock's calendar. A check-in earns the
// daily points, plus the extra credits of a rule on the day the streak of
// consecutive days reaches that rule's day count.
class CheckinService
{
public:
    static constexpr qint64 dailyPoints = 5;
    // Day count -> extra credits, in the order the app lists them.
    static const QList<QPair<int, int>> &streakRules();

    struct Status
    {
        bool todayChecked = false;
        qint64 continuousDays = 0;
        qint64 maxContinuousDays = 0;
        QStringList monthRecords; // "yyyy-MM-dd" of this month's check-ins
        qint64 totalPoints = 0;
    };

    struct Result
    {
        bool alreadyChecked = false;
        qint64 dailyPoints = 0;
        qint64 bonusPoints = 0;
        qint64 continuousDays = 0;
    };

    CheckinService(Database &db, ServerClock &clock, CreditLedger &credits);

    Status status(qint64 userId) const;
    Result checkIn(qint64 userId);

private:
    Database &m_db;
    ServerClock &m_clock;
    CreditLedger &m_credits;
};
