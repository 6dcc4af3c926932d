/*
 * Converts between civil UT instants, uniform TT instants and China Standard Time, all as Julian
 * dates. ttFromUt and utFromTt add or remove ΔT, which deltaTSeconds gives from a decimal year
 * that decimalYear derives from the date. The China-time functions shift by eight hours.
 */
#include "astro/astro_time.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace AstroTime {

double deltaTSeconds(double y)
{
    // Outside 1800–2150 one parabola in centuries from 1820 applies. The branches below each take
    // their own origin year for t.
    if (y < 1800.0 || y >= 2150.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 +
               t * (-0.332447 +
                    t * (0.0068612 + t * (0.0041116 + t * (-0.00037436 +
                                                           t * (0.0000121272 +
                                                                t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 + t * -0.000197)));
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + t * (1.067 + t * (-1.0 / 260.0 - t / 718.0));
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return 63.86 +
               t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
    }
    if (y < 2050.0) {
        const double t = y - 2000.0;
        return 62.92 + t * (0.32217 + t * 0.005589);
    }
    // From 2050 to 2150 the parabola is pulled down by a term that vanishes at 2150, so it meets
    // the outer formula there.
    const double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

double decimalYear(double julianDate)
{
    return 2000.0 + (julianDate - kJ2000) / 365.2425;
}

double ttFromUt(double jdUt)
{
    return jdUt + deltaTSeconds(decimalYear(jdUt)) / kSecondsPerDay;
}

double utFromTt(double jdTt)
{
    // ΔT changes by well under a second a year, so one step is exact enough.
    return jdTt - deltaTSeconds(decimalYear(jdTt)) / kSecondsPerDay;
}

double fromChinaTime(const QDate &date, const QTime &time)
{
    const double dayFraction = time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // toJulianDay numbers the day from its noon, so −0.5 reaches midnight. Example: 2000-01-01
    // 00:00 gives 2451545 − 0.5 − 0.3333 = 2451544.1667, which is 16:00 UT the day before.
    return double(date.toJulianDay()) - 0.5 + dayFraction - kChinaOffsetDays;
}

qint64 chinaDay(double jdUt)
{
    return qint64(std::floor(jdUt + 0.5 + kChinaOffsetDays));
}

QDateTime toChinaTime(double jdUt)
{
    const qint64 day = chinaDay(jdUt);
    const double fraction = jdUt + 0.5 + kChinaOffsetDays - double(day);
    // Rounding to whole seconds can yield 86400; addMSecs then carries into the next day.
    const auto msecs = qint64(std::llround(fraction * kSecondsPerDay)) * 1000;
    return QDateTime(QDate::fromJulianDay(day), QTime(0, 0), QTimeZone(8 * 3600)).addMSecs(msecs);
}

} // namespace AstroTime
