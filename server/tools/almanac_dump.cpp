// Prints the almanac of 1900-2100 for tools/check_almanac.py: every solar
// term and every new moon, as UT and TT Julian dates.
#include "astro/astro_time.h"
#include "astro/new_moon.h"
#include "astro/solar_terms.h"

#include <cstdio>

int main()
{
    for (int year = 1900; year <= 2100; ++year) {
        for (int index = 0; index < SolarTerms::kPerYear; ++index) {
            const double ut = SolarTerms::instant(year, index);
            std::printf("term %d %d %.8f %.8f\n", year, index, ut, AstroTime::ttFromUt(ut));
        }
    }
    const qint64 first = NewMoon::lunationAtOrBefore(2415020.5); // 1900-01-01
    const qint64 last = NewMoon::lunationAtOrBefore(2488434.5);  // 2101-01-01
    for (qint64 k = first; k <= last; ++k)
        std::printf("moon %lld %.8f %.8f\n", static_cast<long long>(k), NewMoon::instant(k),
                    NewMoon::instantTt(k));
    return 0;
}
