#include "astro/solar_terms.h"

#include "astro/astro_time.h"
#include "astro/sun_position.h"

#include <QDate>
#include <cmath>

namespace SolarTerms {

double longitude(int index)
{
    return std::fmod(285.0 + 15.0 * index, 360.0);
}

bool isMajor(int index)
{
    return index % 2 == 1;
}

double instant(int year, int index)
{
    // 小寒 falls on 5 or 6 January; the terms follow every 15.2 days or so.
    const double guess = double(QDate(year, 1, 1).toJulianDay()) + 4.5 + 15.2184 * index;
    return crossing(longitude(index), guess);
}

double crossing(double degrees, double jdUtNear)
{
    double jd = AstroTime::ttFromUt(jdUtNear);
    // Close in with the cheap model, then finish with the exact one. The rate
    // is within 0.05% of the true one, so each exact step gains three digits.
    for (int i = 0; i < 8; ++i) {
        const double step = std::remainder(degrees - SunPosition::approximateLongitude(jd), 360.0) /
                            SunPosition::approximateRate(jd);
        jd += step;
        if (std::abs(step) < 1e-4)
            break;
    }
    for (int i = 0; i < 6; ++i) {
        const double step = std::remainder(degrees - SunPosition::apparentLongitude(jd), 360.0) /
                            SunPosition::approximateRate(jd);
        jd += step;
        if (std::abs(step) < 2e-5) // the next step would be under 0.01 s
            break;
    }
    return AstroTime::utFromTt(jd);
}

} // namespace SolarTerms
