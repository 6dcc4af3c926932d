#include "bazi/chinese_calendar.h"

#include "astro/astro_time.h"
#include "astro/new_moon.h"
#include "astro/solar_terms.h"

#include <algorithm>

namespace {

// The first instant (UT) of a China Standard Time civil day.
double startOfDay(qint64 julianDay)
{
    return double(julianDay) - 0.5 - AstroTime::kChinaOffsetDays;
}

qint64 termDay(int year, int index)
{
    return AstroTime::chinaDay(SolarTerms::instant(year, index));
}

bool supported(int year)
{
    return year >= ChineseCalendar::kFirstYear && year <= ChineseCalendar::kLastYear;
}

} // namespace

LunarDate ChineseCalendar::lunarDate(const QDate &date) const
{
    if (!date.isValid() || !supported(date.year()))
        return LunarDate{0, 0, 0, false};
    const qint64 day = date.toJulianDay();
    const Span *months = &span(date.year());
    if (day >= months->back().firstDay)
        months = &span(date.year() + 1);
    // The last month that has begun by this day.
    const auto next = std::upper_bound(months->begin(), months->end(), day,
                                       [](qint64 d, const Month &m) { return d < m.firstDay; });
    const Month &month = *std::prev(next);
    return LunarDate{month.year, month.number, int(day - month.firstDay) + 1, month.leap};
}

QDate ChineseCalendar::newYear(int lunarYear) const
{
    if (!supported(lunarYear))
        return {};
    for (const Month &m : span(lunarYear)) {
        if (m.year == lunarYear && m.number == 1 && !m.leap)
            return QDate::fromJulianDay(m.firstDay);
    }
    return {};
}

int ChineseCalendar::leapMonth(int lunarYear) const
{
    if (!supported(lunarYear))
        return 0;
    // Its leap month lies between its first month and its 10th, or among its
    // 11th and 12th, which belong to the span of the next year.
    for (int year : {lunarYear, lunarYear + 1}) {
        const Span &months = span(year);
        for (auto m = months.begin(); m + 1 != months.end(); ++m) {
            if (m->year == lunarYear && m->leap)
                return m->number;
        }
    }
    return 0;
}

const ChineseCalendar::Span &ChineseCalendar::span(int year) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_spans.find(year);
    if (it == m_spans.end())
        it = m_spans.emplace(year, computeSpan(year)).first;
    return it->second;
}

ChineseCalendar::Span ChineseCalendar::computeSpan(int year)
{
    const qint64 solsticeBefore = termDay(year - 1, SolarTerms::kWinterSolstice);
    const qint64 solstice = termDay(year, SolarTerms::kWinterSolstice);

    // The new moon that opens the 11th month: the last one on or before the
    // day of the earlier solstice.
    qint64 k = NewMoon::lunationAtOrBefore(startOfDay(solsticeBefore + 1));
    while (AstroTime::chinaDay(NewMoon::instant(k)) > solsticeBefore)
        --k;
    std::vector<qint64> starts;
    for (qint64 day = 0; day <= solstice; ++k) {
        day = AstroTime::chinaDay(NewMoon::instant(k));
        starts.push_back(day);
    }
    // `starts` runs one past the month holding the later solstice; drop it.
    starts.pop_back();
    const int count = int(starts.size()) - 1; // 12 or 13 months

    // The days of the 中气 within the span.
    std::vector<qint64> majorTerms{solsticeBefore};
    for (int index = 1; index < SolarTerms::kWinterSolstice; index += 2)
        majorTerms.push_back(termDay(year, index));
    majorTerms.push_back(solstice);
    auto holdsMajorTerm = [&](int i) {
        return std::any_of(majorTerms.begin(), majorTerms.end(),
                           [&](qint64 d) { return d >= starts[size_t(i)] && d < starts[size_t(i) + 1]; });
    };
    int leap = -1;
    if (count == 13) {
        for (int i = 1; i < count && leap < 0; ++i) {
            if (!holdsMajorTerm(i))
                leap = i;
        }
    }

    Span months;
    int number = 11;
    int lunarYear = year - 1;
    for (int i = 0; i <= count; ++i) {
        Month m{starts[size_t(i)], lunarYear, number, false};
        if (i > 0 && i == leap) {
            m.leap = true;
        } else if (i > 0) {
            number = number % 12 + 1;
            if (number == 1)
                lunarYear = year;
            m.number = number;
            m.year = lunarYear;
        }
        months.push_back(m);
    }
    return months;
}
