#include "bazi/almanac_calculator.h"

#include "astro/astro_time.h"
#include "astro/solar_terms.h"

namespace {

constexpr qint64 kDayCycleOffset = 49; // Julian day number 11 is a 甲子 day

int mod(qint64 a, int m)
{
    const int r = int(a % m);
    return r < 0 ? r + m : r;
}

Pillar cyclePillar(int index)
{
    return Pillar{index % 10, index % 12};
}

} // namespace

FourPillars AlmanacCalculator::calculate(const QDate &date, const QTime &time) const
{
    FourPillars p;
    if (!date.isValid())
        return p;
    const QTime t = time.isValid() ? time : QTime(12, 0);
    const double birth = AstroTime::fromChinaTime(date, t);

    // Every Gregorian month holds one 节, between its 4th and 9th day: 小寒
    // in January opens the 丑 month, 立春 in February the 寅 month and the
    // year, and so on to 大雪 in December, which opens the 子 month.
    const int month = date.month();
    const bool afterTerm = birth >= SolarTerms::instant(date.year(), (month - 1) * 2);
    const int monthBranch = (afterTerm ? month : month - 1) % 12;
    const int year = (month == 1 || (month == 2 && !afterTerm)) ? date.year() - 1 : date.year();

    p.year = cyclePillar(mod(year - 4, 60));
    const int firstMonthStem = (p.year.stem % 5) * 2 + 2; // the stem of the 寅 month
    p.month = Pillar{(firstMonthStem + mod(monthBranch - 2, 12)) % 10, monthBranch};

    const qint64 day = date.toJulianDay() + (t.hour() == 23 ? 1 : 0);
    p.day = cyclePillar(mod(day + kDayCycleOffset, 60));

    const int hourBranch = ((t.hour() + 1) / 2) % 12;
    p.hour = Pillar{((p.day.stem % 5) * 2 + hourBranch) % 10, hourBranch};

    p.lunar = m_calendar.lunarDate(QDate::fromJulianDay(day));
    return p;
}
