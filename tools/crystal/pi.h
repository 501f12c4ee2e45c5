// π, and the turn between degrees and radians of the phases the tools read
// and print.
#pragma once

namespace xtal {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

constexpr double degreesFromRadians(double radians) { return radians * 180.0 / kPi; }
constexpr double radiansFromDegrees(double degrees) { return degrees * kPi / 180.0; }

}  // namespace xtal
