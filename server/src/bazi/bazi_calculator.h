#pragma once

#include <QDate>
#include <QTime>
#include <memory>

// One pillar: a heavenly stem (0 = 甲 .. 9 = 癸) and an earthly branch
// (0 = 子 .. 11 = 亥).
struct Pillar
{
    int stem = 0;
    int branch = 0;
};

struct LunarDate
{
    int year = 0;  // the Gregorian year in which this lunar year began
    int month = 1; // 1..12
    int day = 1;   // 1..30
    bool leapMonth = false;
};

struct FourPillars
{
    Pillar year;
    Pillar month;
    Pillar day;
    Pillar hour;
    LunarDate lunar;
};

// The calendar behind a chart: the four pillars and the lunar date of a birth
// given in China Standard Time (UTC+8). Everything calendrical stays behind
// this interface so that the computation can be replaced as a whole.
class BaziCalculator
{
public:
    virtual ~BaziCalculator() = default;
    virtual FourPillars calculate(const QDate &date, const QTime &time) const = 0;

    // The calculator the server uses.
    static std::unique_ptr<BaziCalculator> create();
};
