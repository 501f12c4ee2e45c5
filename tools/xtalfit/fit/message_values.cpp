/*
 * Formats numbers for the fit's messages: SI values go through xtal's formatter in one shared
 * style, while percentages and times are printed here into small local buffers.
 */
#include "xtalfit/fit/message_values.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "text/si_format.h"

namespace xtalfit::detail {

namespace {

constexpr xtal::SiStyle kAscii{false, "u"};

}  // namespace

std::string siText(double value, const char* unit, int digits) {
  if (!std::isfinite(value)) return std::string("unknown ") + unit;
  return xtal::siText(value, unit, digits, kAscii);
}

std::string frequencyText(double hz) { return siText(hz, "Hz", 10); }

std::string frequencyRangeText(double lowHz, double highHz) {
  // A range with an unknown end has no common prefix to choose, so each end is written on its own
  // and the unknown one reads "unknown Hz".
  if (!std::isfinite(lowHz) || !std::isfinite(highHz)) {
    return siText(lowHz, "Hz", 10) + " to " + siText(highHz, "Hz", 10);
  }
  // Both ends take the prefix of the high one: 999 kHz to 1.001 MHz is written wholly in MHz.
  const int exponent = xtal::siExponent(highHz, 10);
  return xtal::siText(lowHz, "Hz", 10, kAscii, exponent) + " to " +
         xtal::siText(highHz, "Hz", 10, kAscii, exponent);
}

std::string percentText(double fraction) {
  if (!std::isfinite(fraction)) return "unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
  return text;
}

std::string durationText(double seconds) {
  char text[32];
  if (seconds >= 1.0) {
    std::snprintf(text, sizeof text, "%.3g s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
  }
  return text;
}

}  // namespace xtalfit::detail
