#pragma once

// The 24 solar terms: the instants at which the Sun's apparent longitude
// reaches a multiple of 15°. Within a Gregorian year they are numbered from
// 0 (小寒, 285°) to 23 (冬至, 270°); even numbers are the 节 that open the
// solar months, odd ones the 中气 in their middle.
namespace SolarTerms {

constexpr int kPerYear = 24;
constexpr int kLichun = 2;
constexpr int kWinterSolstice = 23;

// Apparent solar longitude of a term in degrees.
double longitude(int index);
bool isMajor(int index); // a 中气

// The instant (UT Julian date) of a term of a Gregorian year.
double instant(int year, int index);

// The instant (UT Julian date) at which the Sun's apparent longitude reaches
// `degrees`, within a few days of `jdUtNear`.
double crossing(double degrees, double jdUtNear);

} // namespace SolarTerms
