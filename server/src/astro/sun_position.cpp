#include "astro/sun_position.h"

#include "astro/astro_time.h"
#include "astro/earth_orbit.h"
#include "astro/nutation.h"

#include <cmath>
#include <numbers>

namespace SunPosition {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kArcsecond = 1.0 / 3600.0;

double normalized(double degrees)
{
    const double d = std::fmod(degrees, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

// Mean anomaly of the Sun in radians.
double meanAnomaly(double t)
{
    return (357.52911 + t * (35999.05029 - 0.0001537 * t)) / kDegreesPerRadian;
}

} // namespace

double apparentLongitude(double jdTt)
{
    const double t = (jdTt - AstroTime::kJ2000) / 36525.0;
    const double tau = t / 10.0;
    // Geometric geocentric longitude: opposite to the Earth's heliocentric one.
    const double geometric = EarthOrbit::longitude(tau) * kDegreesPerRadian + 180.0;
    // VSOP87's dynamical equinox to the FK5 system (the latitude part is
    // below 0.0001" for the Sun and left out).
    const double fk5 = -0.09033 * kArcsecond;
    // VSOP87's equinox of date moves with the IAU 1976 precession; the IAU
    // 2000 rate, which today's almanacs use, is 0.29965" a century slower.
    const double precession = -0.29965 * t * kArcsecond;
    const double nutation = Nutation::inLongitude(t) * kArcsecond;
    // Annual aberration: the light-time of the Sun times the Earth's motion.
    const double aberration = -20.4898 * kArcsecond / EarthOrbit::radius(tau);
    return normalized(geometric + fk5 + precession + nutation + aberration);
}

double approximateLongitude(double jdTt)
{
    const double t = (jdTt - AstroTime::kJ2000) / 36525.0;
    const double m = meanAnomaly(t);
    const double meanLongitude = 280.46646 + t * (36000.76983 + 0.0003032 * t);
    const double centre = (1.914602 - t * (0.004817 + 0.000014 * t)) * std::sin(m) +
                          (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
    const double omega = (125.04 - 1934.136 * t) / kDegreesPerRadian;
    return normalized(meanLongitude + centre - 0.00569 - 0.00478 * std::sin(omega));
}

double approximateRate(double jdTt)
{
    const double m = meanAnomaly((jdTt - AstroTime::kJ2000) / 36525.0);
    constexpr double meanMotion = 0.98564736; // degrees a day
    constexpr double anomalyRate = 0.98560028 / kDegreesPerRadian;
    return meanMotion + anomalyRate * (1.914602 * std::cos(m) + 2 * 0.019993 * std::cos(2 * m));
}

} // namespace SunPosition
