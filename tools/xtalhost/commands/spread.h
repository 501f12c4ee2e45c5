// The spread of a figure over the Monte Carlo runs: min, mean, max and the
// standard deviation of the values themselves (not of a sample's mean).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace xtalhost {

struct Spread {
  double min, mean, max, stdDev;
};

// All four NaN for no values.
inline Spread spreadOf(const std::vector<double>& values) {
  if (values.empty()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  double sum = 0.0;
  for (double value : values) sum += value;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0.0;
  for (double value : values) squares += (value - mean) * (value - mean);
  return {*low, mean, *high, std::sqrt(squares / static_cast<double>(values.size()))};
}

}  // namespace xtalhost
