#pragma once

#include "bazi/bazi_calculator.h"
#include "bazi/chinese_calendar.h"

// The pillars as an almanac gives them, from the Sun's and the Moon's
// computed positions:
// - the year pillar turns at the instant of 立春, the month pillar at the
//   instant of each of the twelve 节, its stem following the year stem;
// - the day pillar counts the sixty-day cycle on from the Julian day number;
//   the day turns at 23:00, so the 子 hour (23:00-01:00) belongs wholly to
//   the day it opens, for the day pillar and the lunar date alike;
// - the hour pillar is the two-hour branch with its stem from the day stem.
class AlmanacCalculator final : public BaziCalculator
{
public:
    FourPillars calculate(const QDate &date, const QTime &time) const override;

    const ChineseCalendar &calendar() const { return m_calendar; }

private:
    ChineseCalendar m_calendar;
};
