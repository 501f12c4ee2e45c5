/*
 * Checks numbers against the limits of a sweep and returns the reason for a refusal as text, or
 * nothing when the number will do. The caller knows where the number stands and adds that
 * position.
 */
#include "xtalfit/sweep/sweep_limits.h"

#include <cmath>
#include <cstdio>

namespace xtalfit {

std::optional<std::string> frequencyFault(double hz) {
  if (!std::isfinite(hz)) return "a frequency must be finite";
  if (hz == 0) return "a frequency of 0 Hz (DC): a sweep's frequencies are above 0; leave it out";
  char reason[160];
  if (hz < 0) {
    std::snprintf(reason, sizeof reason, "a frequency must be above 0 Hz, found %.10g Hz", hz);
    return reason;
  }
  if (hz <= kHighestFrequencyHz) return std::nullopt;
  std::snprintf(reason, sizeof reason,
                "frequency %.10g Hz is beyond any network analyser's (at most %g Hz)", hz,
                kHighestFrequencyHz);
  return reason;
}

// The finite test comes first because a NaN compares false with the limit and would be reported as
// too large. Only the upper side is compared, so the caller passes an absolute value.
std::optional<std::string> valueFault(double magnitude, const char* quantity) {
  if (!std::isfinite(magnitude)) return std::string("a value out of range");
  if (magnitude <= kLargestValue) return std::nullopt;
  char reason[160];
  std::snprintf(reason, sizeof reason, "%s of %.10g is beyond any measurement (at most %g)",
                quantity, magnitude, kLargestValue);
  return reason;
}

std::string tooManyPoints() {
  const std::string most = std::to_string(kMostSweepPoints);
  return "more than " + most + " frequencies: xtalfit reads sweeps of at most " + most +
         " points; keep every second point, or the span around the resonance";
}

}  // namespace xtalfit
