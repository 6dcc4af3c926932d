#pragma once

#include "utils/clock.h"

// A clock the test sets. Starts at a fixed local date so runs are repeatable.
class ManualClock : public Clock
{
public:
    ManualClock() : m_now(QDate(2025, 3, 7), QTime(10, 0)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
