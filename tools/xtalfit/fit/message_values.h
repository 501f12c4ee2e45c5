// Values as the fit's messages and warnings print them: "10.00395 MHz",
// "4.71 pF", "9.99 MHz to 10.02 MHz", "2.5 %", "4.68 ms".
#pragma once

#include <string>

namespace xtalfit::detail {

// The value with an SI prefix and `digits` significant digits: siText(4.7e-12,
// "F") is "4.7 pF".
std::string siText(double value, const char* unit, int digits = 4);
// Frequencies with as many digits as tell them apart.
std::string frequencyText(double hz);
std::string frequencyRangeText(double lowHz, double highHz);
// A fraction as a percentage to two digits, "2.5 %"; "unknown" for NaN.
std::string percentText(double fraction);
// A time in s, ms or us to three digits.
std::string durationText(double seconds);

}  // namespace xtalfit::detail
