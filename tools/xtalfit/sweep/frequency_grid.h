// Frequencies that a file writes with fewer digits than its sweep needs: an
// instrument's linear sweep of 4.6875 Hz steps written as 1.000001e+007
// repeats frequencies and puts each one up to 5 Hz off.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtalfit {

// One unit of the last digit of a decimal number as written: 10 for
// "1.000001e+007", 0.01 for "2.50", 1 for "100". text must be a number that
// xtal::readDecimal reads.
double writtenResolution(std::string_view text);

// The coarsest resolution, as a share of the frequency, that a written
// frequency may have for rebuildUniformGrid: five significant digits.
inline constexpr double kCoarsestWrittenShare = 1e-4;

// When hz (non-decreasing, at least three values, each written to within
// kCoarsestWrittenShare of itself) rounds from a uniform grid,
// every value within half its resolution (the grid through its first and last
// value, or for a part of a sweep whose ends are not round the one that
// leaves every value most room), and hz differs from that grid by more than the last bits of a
// double, replaces hz by the grid and answers a note for the user saying so. Leaves hz as it is and
// answers nothing otherwise. resolutionHz holds each value's resolution in Hz.
std::optional<std::string> rebuildUniformGrid(std::vector<double>& hz,
                                              const std::vector<double>& resolutionHz);

}  // namespace xtalfit
