#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Time scales of the almanac. Instants are Julian dates: "UT" ones follow the
// civil clock, "TT" ones (Julian ephemeris dates) the uniform time of the
// orbital theories; the two differ by ΔT.
namespace AstroTime {

constexpr double kJ2000 = 2451545.0; // 2000-01-01 12:00 TT
constexpr double kSecondsPerDay = 86400.0;
constexpr double kChinaOffsetDays = 8.0 / 24.0; // China Standard Time is UTC+8

// ΔT = TT - UT in seconds: the Espenak-Meeus polynomials (observed values
// through 2005, their extrapolation after).
double deltaTSeconds(double decimalYear);
double decimalYear(double julianDate);

double ttFromUt(double jdUt);
double utFromTt(double jdTt);

// The instant of a China Standard Time date and time, as a UT Julian date.
double fromChinaTime(const QDate &date, const QTime &time);
// The China Standard Time civil day of an instant, as a Julian day number.
qint64 chinaDay(double jdUt);
// The China Standard Time date and time of an instant, to the second.
QDateTime toChinaTime(double jdUt);

} // namespace AstroTime
