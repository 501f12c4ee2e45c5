// What a sweep may hold, checked by the readers where each number stands:
// frequencies above 0 Hz and within any analyser's reach, values within any
// measurement's.
#pragma once

#include <optional>
#include <string>

namespace xtalfit {

// Ten times the frequency of the fastest network analysers.
inline constexpr double kHighestFrequencyHz = 1e13;
// |S|, or |Z| in ohms: far beyond any measurement, and below where the
// fit's squares of residuals overflow.
inline constexpr double kLargestValue = 1e30;

// Why hz cannot be a sweep's frequency (0 Hz, below it, not finite, above
// kHighestFrequencyHz), or nothing.
std::optional<std::string> frequencyFault(double hz);

// Why a value of this magnitude cannot be a sweep's (not finite, above
// kLargestValue), or nothing; quantity names it in the reason ("|S21|",
// "|Z| in ohms").
std::optional<std::string> valueFault(double magnitude, const char* quantity);

}  // namespace xtalfit
