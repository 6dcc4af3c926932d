#include "bazi/bazi_calculator.h"

#include <cmath>

namespace {

constexpr double kSynodicMonth = 29.530588861;
constexpr double kFirstNewMoon2000 = 2451550.09766; // mean new moon of 6 January 2000 (Julian date)
constexpr double kChinaOffsetDays = 8.0 / 24.0;
constexpr qint64 kJdn19000101 = 2415021; // a 甲戌 day, index 10 of the sixty
constexpr double kPi = 3.14159265358979323846;

int mod(qint64 a, int m)
{
    const int r = int(a % m);
    return r < 0 ? r + m : r;
}

// The civil date (Julian day number, China time) of mean new moon k.
qint64 newMoonDay(qint64 k)
{
    return qint64(std::floor(kFirstNewMoon2000 + kSynodicMonth * double(k) + 0.5 + kChinaOffsetDays));
}

// The last mean new moon on or before the day.
qint64 newMoonIndexOnOrBefore(qint64 jdn)
{
    qint64 k = qint64(std::floor((double(jdn) - kFirstNewMoon2000) / kSynodicMonth));
    while (newMoonDay(k + 1) <= jdn)
        ++k;
    while (newMoonDay(k) > jdn)
        --k;
    return k;
}

// The civil date (China time) of the December solstice of a year.
qint64 winterSolsticeDay(int year)
{
    double jd = 2451900.0567 + 365.242189 * (year - 2000); // near the solstice
    // Refine on the sun's longitude: 270 degrees.
    for (int i = 0; i < 4; ++i) {
        double diff = 270.0 - ApproximateBaziCalculator::solarLongitude(jd);
        diff = std::remainder(diff, 360.0);
        jd += diff / 0.9856474;
    }
    return qint64(std::floor(jd + 0.5 + kChinaOffsetDays));
}

// The first day of the lunar year that begins in `year`: two new moons after
// the one that starts the month holding the December solstice.
qint64 lunarNewYearDay(int year)
{
    return newMoonDay(newMoonIndexOnOrBefore(winterSolsticeDay(year - 1)) + 2);
}

} // namespace

std::unique_ptr<BaziCalculator> BaziCalculator::create()
{
    return std::make_unique<ApproximateBaziCalculator>();
}

double ApproximateBaziCalculator::solarLongitude(double julianDate)
{
    const double n = julianDate - 2451545.0;
    const double meanLongitude = 280.460 + 0.9856474 * n;
    const double g = (357.528 + 0.9856003 * n) * kPi / 180.0;
    const double lambda = meanLongitude + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g);
    return std::fmod(std::fmod(lambda, 360.0) + 360.0, 360.0);
}

LunarDate ApproximateBaziCalculator::lunarDate(const QDate &date)
{
    const qint64 jdn = date.toJulianDay();
    int year = date.year();
    qint64 newYear = lunarNewYearDay(year);
    if (jdn < newYear) {
        --year;
        newYear = lunarNewYearDay(year);
    }
    const qint64 firstMoon = newMoonIndexOnOrBefore(newYear);
    const qint64 moon = newMoonIndexOnOrBefore(jdn);
    LunarDate lunar;
    lunar.year = year;
    const int index = int(moon - firstMoon) + 1;
    // A thirteenth month means a leap year; without leap placement it is
    // shown as the leap twelfth month.
    lunar.month = std::min(index, 12);
    lunar.leapMonth = index > 12;
    lunar.day = int(jdn - newMoonDay(moon)) + 1;
    return lunar;
}

FourPillars ApproximateBaziCalculator::calculate(const QDate &date, const QTime &time) const
{
    FourPillars p;
    const QTime t = time.isValid() ? time : QTime(12, 0);

    // Solar month: 寅 begins at 315 degrees (Lichun), every 30 degrees after.
    const double jd =
        double(date.toJulianDay()) - 0.5 + (t.hour() + t.minute() / 60.0) / 24.0 - kChinaOffsetDays;
    const double longitude = solarLongitude(jd);
    const int monthIndex = int(std::floor(std::fmod(longitude - 315.0 + 360.0, 360.0) / 30.0)) % 12; // 0 = 寅

    // The year turns at Lichun: January and early February belong to the
    // year before while the sun is in the 子 or 丑 month.
    int baziYear = date.year();
    if (date.month() <= 2 && monthIndex >= 10)
        --baziYear;
    p.year = Pillar{mod(baziYear - 4, 10), mod(baziYear - 4, 12)};

    const int firstMonthStem = (p.year.stem % 5) * 2 + 2;
    p.month = Pillar{mod(firstMonthStem + monthIndex, 10), (monthIndex + 2) % 12};

    const qint64 dayJdn = date.toJulianDay() + (t.hour() >= 23 ? 1 : 0);
    const int cycle = mod(dayJdn - kJdn19000101 + 10, 60);
    p.day = Pillar{cycle % 10, cycle % 12};

    const int hourBranch = ((t.hour() + 1) / 2) % 12;
    p.hour = Pillar{((p.day.stem % 5) * 2 + hourBranch) % 10, hourBranch};

    p.lunar = lunarDate(date);
    return p;
}
