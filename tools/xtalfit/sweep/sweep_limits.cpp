#include "sweep_limits.h"

#include <cmath>
#include <cstdio>

namespace xtalfit {

namespace {

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace

std::optional<std::string> frequencyFault(double hz) {
  if (!std::isfinite(hz)) return "a frequency must be finite";
  if (hz == 0) return "a frequency of 0 Hz (DC): a sweep's frequencies are above 0; leave it out";
  if (hz < 0) return "a frequency must be above 0 Hz, found " + shortNumber(hz) + " Hz";
  if (hz > kHighestFrequencyHz) {
    return "frequency " + shortNumber(hz) + " Hz is beyond any network analyser's (at most " +
           shortNumber(kHighestFrequencyHz) + " Hz)";
  }
  return std::nullopt;
}

std::optional<std::string> valueFault(double magnitude, const char* quantity) {
  if (!std::isfinite(magnitude)) return std::string("a value out of range");
  if (magnitude > kLargestValue) {
    return std::string(quantity) + " of " + shortNumber(magnitude) +
           " is beyond any measurement (at most " + shortNumber(kLargestValue) + ")";
  }
  return std::nullopt;
}

}  // namespace xtalfit
