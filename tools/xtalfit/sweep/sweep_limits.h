// What a sweep may hold, checked by the readers where each number stands:
// frequencies above 0 Hz and within any analyser's reach, values within any
// measurement's, and no more points than a fit can take within its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace xtalfit {

// Ten times the frequency of the fastest network analysers.
inline constexpr double kHighestFrequencyHz = 1e13;
// |S|, or |Z| in ohms: far beyond any measurement, and below where the
// fit's squares of residuals overflow.
inline constexpr double kLargestValue = 1e30;
// The most points a sweep may hold: twenty times an analyser's longest trace
// (100 001 points), and as many as a fit takes well within 768 MiB, three
// times the largest file read: its working set is some 190 bytes a point of
// its window, beside the sweep's own 24 (one port) to 72 (two). A 256 MiB
// file of short rows holds ten times as many.
inline constexpr std::size_t kMostSweepPoints = 2'000'000;

// Why hz cannot be a sweep's frequency (0 Hz, below it, not finite, above
// kHighestFrequencyHz), or nothing.
std::optional<std::string> frequencyFault(double hz);

// Why a value of this magnitude cannot be a sweep's (not finite, above
// kLargestValue), or nothing; quantity names it in the reason ("|S21|",
// "|Z| in ohms").
std::optional<std::string> valueFault(double magnitude, const char* quantity);

// Why a sweep cannot have one point more than kMostSweepPoints.
std::string tooManyPoints();

}  // namespace xtalfit
