#pragma once

// The Sun as seen from the Earth's centre.
namespace SunPosition {

// Apparent geocentric longitude in degrees [0, 360) at a TT Julian date:
// VSOP87 with the FK5 correction, nutation and aberration.
double apparentLongitude(double jdTt);

// A cheap estimate (mean orbit and equation of centre, about 0.01°) and the
// rate of change in degrees per day: starting points for the exact search.
double approximateLongitude(double jdTt);
double approximateRate(double jdTt);

} // namespace SunPosition
