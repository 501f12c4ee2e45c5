/*
 * One table of member pointers drives both steps, the largest change among the refits and its sum
 * in quadrature with the noise's sigma, so a field absent from the table keeps its default in both
 * results.
 */
#include "xtalfit/fit/uncertainty.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xtalfit::detail {

namespace {

constexpr double kRounding = 1e-12;

constexpr double Parameters::*kValues[] = {&Parameters::fsHz, &Parameters::fpHz, &Parameters::r1Ohm,
                                           &Parameters::l1H,  &Parameters::c1F,  &Parameters::c0F,
                                           &Parameters::q};

}  // namespace

Parameters systematicOf(const Parameters& fitted, const std::vector<Parameters>& refits) {
  Parameters spread;
  for (double Parameters::*value : kValues) {
    double largest = refits.empty() ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    for (const Parameters& refit : refits) {
      // With the arguments in this order a NaN difference loses the comparison in std::max and
      // cannot replace a number already found.
      largest = std::max(largest, std::fabs(refit.*value - fitted.*value));
    }
    // A value every refit gives alike (fp held on the same notch) changes by
    // its rounding only.
    if (largest <= kRounding * std::fabs(fitted.*value)) largest = 0.0;
    spread.*value = largest;
  }
  return spread;
}

Parameters combined(const Parameters& sigma, const Parameters& systematic) {
  Parameters total;
  for (double Parameters::*value : kValues) {
    const double s = sigma.*value, m = systematic.*value;
    // Sigma 3 with systematic 4 gives 5.
    total.*value = std::isnan(m) ? s : std::hypot(s, m);
  }
  return total;
}

}  // namespace xtalfit::detail
