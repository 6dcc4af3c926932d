#pragma once

// Nutation in longitude, IAU 1980 theory (all terms of at least 0.0003").
namespace Nutation {

// Δψ in arcseconds at a time in Julian centuries of TT from J2000.
double inLongitude(double centuries);

} // namespace Nutation
