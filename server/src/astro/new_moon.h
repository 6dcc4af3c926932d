#pragma once

#include <QtGlobal>

// New moons from the mean lunation and its periodic and planetary corrections
// (Meeus, Astronomical Algorithms, ch. 49): within 16 s (4.5 s rms) of an
// independent lunar theory over 1900-2100. Lunation 0 is the new moon of
// 6 January 2000.
namespace NewMoon {

// The instant of new moon k as a TT Julian date.
double instantTt(qint64 k);
// The same instant as a UT Julian date.
double instant(qint64 k);
// The lunation whose new moon is the last at or before an instant (UT).
qint64 lunationAtOrBefore(double jdUt);

} // namespace NewMoon
