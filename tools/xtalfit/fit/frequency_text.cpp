/*
 * Formats numbers with their units for messages. SI values, frequencies among them, are rounded to
 * the digits shown to pick a prefix, and then the unrounded value is printed scaled by it.
 * Percentages and durations skip the prefix table and have fixed digits of their own.
 */
#include "frequency_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xtalfit::detail {

namespace {

struct Prefix {
  double scale;
  const char* name;
};

// Must stay in descending order, because prefixOf takes the first scale the magnitude reaches;
// smaller values fall to the last entry.
constexpr Prefix kPrefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"},   {1.0, ""},    {1e-3, "m"},
                                {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}, {1e-18, "a"}};

const Prefix& prefixOf(double value) {
  const double magnitude = std::fabs(value);
  for (const Prefix& prefix : kPrefixes) {
    if (magnitude >= prefix.scale) return prefix;
  }
  return kPrefixes[sizeof kPrefixes / sizeof kPrefixes[0] - 1];
}

// The value as it reads to `digits` significant digits: the prefix is chosen
// for that, so that 0.99999999e-3 reads "1 m", not "1e+03 u".
double rounded(double value, int digits) {
  if (!std::isfinite(value)) return value;
  char text[64];
  // %e counts the digits after the point, so one less gives `digits` significant ones.
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return std::strtod(text, nullptr);
}

std::string withPrefix(double value, const Prefix& prefix, int digits, const char* unit) {
  if (!std::isfinite(value)) return std::string("unknown ") + unit;
  char text[64];
  std::snprintf(text, sizeof text, "%.*g %s%s", digits, value / prefix.scale, prefix.name, unit);
  return text;
}

}  // namespace

std::string siText(double value, const char* unit, int digits) {
  // Zero reaches no scale and would otherwise be printed with the smallest prefix.
  if (value == 0.0) return std::string("0 ") + unit;
  return withPrefix(value, prefixOf(rounded(value, digits)), digits, unit);
}

std::string frequencyText(double hz) { return siText(hz, "Hz", 10); }

std::string frequencyRangeText(double lowHz, double highHz) {
  // The upper end picks the prefix for both, so the two read on one scale: 999 kHz and 1.001 MHz
  // give "0.999 MHz to 1.001 MHz".
  const Prefix& prefix = prefixOf(rounded(highHz, 10));
  return withPrefix(lowHz, prefix, 10, "Hz") + " to " + withPrefix(highHz, prefix, 10, "Hz");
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
