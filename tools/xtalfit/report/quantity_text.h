// Numbers as the reports print them.
#pragma once

#include <string>

namespace xtalfit {

// value with an SI prefix and `digits` significant digits: "265.110 mH",
// "8.36000 pF", "42.4600 ohm". "-" for NaN.
std::string engineering(double value, const std::string& unit, int digits = 6);

// The same, but a value of 0, which has no prefix of its own, takes the one
// `like` takes: a stray Cp of 0 beside C0 of pF is "0.00000 pF".
std::string engineeringLike(double value, double like, const std::string& unit, int digits = 6);

// A frequency in Hz with three decimals, "10003950.123 Hz"; "-" for NaN.
std::string hertz(double value);

// The shortest text that reads back as value; "" for NaN or infinity.
std::string exactNumber(double value);

}  // namespace xtalfit
