#pragma once

#include "bazi/bazi_calculator.h"

#include <QDate>
#include <map>
#include <mutex>
#include <vector>

// The Chinese lunisolar calendar in its current rules, all in China Standard
// Time (UTC+8): a month begins on the day of the new moon; the month holding
// the winter solstice is the 11th; in a year of 13 months between two winter
// solstices the first month without a 中气 is the leap month and repeats the
// number of the month before it; the other months are numbered in order.
class ChineseCalendar
{
public:
    // The years whose time scale (ΔT) the model knows; outside them, and for
    // an invalid date, the answers are empty (year 0, no date, no leap).
    static constexpr int kFirstYear = 1800;
    static constexpr int kLastYear = 2200;

    LunarDate lunarDate(const QDate &date) const;
    // The first day of a lunar year (Chinese New Year).
    QDate newYear(int lunarYear) const;
    // The number of the leap month of a lunar year, or 0.
    int leapMonth(int lunarYear) const;

private:
    struct Month
    {
        qint64 firstDay = 0; // Julian day number
        int year = 0;        // the lunar year it belongs to
        int number = 0;      // 1..12
        bool leap = false;
    };
    // The months from the one holding the winter solstice of year - 1 up to
    // the one holding that of `year`, which closes the list.
    using Span = std::vector<Month>;

    const Span &span(int year) const;
    static Span computeSpan(int year);

    mutable std::mutex m_mutex;
    mutable std::map<int, Span> m_spans;
};
