#pragma once

// The Earth's heliocentric orbit from the VSOP87 theory (version D: ecliptic
// and equinox of date), truncated to the terms of at least 1e-7 radian in
// longitude and 1e-6 au in distance. Time is in Julian millennia of TT from
// J2000.
namespace EarthOrbit {

double longitude(double millennia); // radians, not reduced to one turn
double radius(double millennia);    // au

} // namespace EarthOrbit
