#pragma once

// The Sun as seen from the Earth's centre.
namespace SunPosition {

// Apparent geocentric longitude in degrees [0, 360) at a TT Julian date:
// VSOP87 with the FK5 and IAU 2000 precession corrections, nutation and
// aberration; within 0.3" of IAU 2006/2000A positions over 1900-2100.
double apparentLongitude(double jdTt);

// A cheap estimate (mean orbit and equation of centre, about 0.01°) and the
// rate of change in degrees per day: starting points for the exact search.
double approximateLongitude(double jdTt);
double approximateRate(double jdTt);

} // namespace SunPosition
