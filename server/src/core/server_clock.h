#pragma once

#include <QDate>
#include <QDateTime>

// Business time: the calendar day of a check-in and the progress of long
// analyses. It runs with the real clock, shifted by an offset that tests set.
// Security time (token and session expiry, signature freshness) always uses
// the real clock, so moving this one never locks the app out.
class ServerClock
{
public:
    qint64 nowMs() const;
    QDateTime now() const; // local time
    QDate today() const;   // local calendar day of now()

    void setNow(const QDateTime &target);
    void advance(qint64 ms);
    void reset();
    qint64 offsetMs() const { return m_offsetMs; }

    static qint64 realNowMs();

private:
    qint64 m_offsetMs = 0;
};
