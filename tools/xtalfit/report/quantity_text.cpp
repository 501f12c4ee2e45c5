/*
 * Turns a double into report text in three ways: scaled to an SI prefix, fixed in hertz, or as the
 * shortest exact decimal. A value that is not finite is caught before any formatting.
 */
#include "quantity_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xtalfit {

std::string engineering(double value, const std::string& unit, int digits) {
  if (!std::isfinite(value)) return "-";
  static const char* const kPrefixes[] = {"f", "p", "n", "u", "m", "", "k", "M", "G"};
  int exponent = 0;
  if (value != 0) {
    // Rounds down to a multiple of three: 0.26511 has a log10 of about -0.58, which gives -3 and
    // so 265.110 m.
    exponent = static_cast<int>(std::floor(std::log10(std::abs(value)) / 3.0)) * 3;
    exponent = std::max(-15, std::min(9, exponent));
  }
  double mantissa = value / std::pow(10.0, exponent);
  int whole = mantissa == 0 ? 1 : static_cast<int>(std::floor(std::log10(std::abs(mantissa)))) + 1;
  int decimals = std::max(0, digits - whole);
  // Rounding may carry into the next power of a thousand: 999.9996 mH.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, mantissa);
  // With six digits 999.9996 prints as 1000.000, so it becomes 1.00000 of the next prefix; G has
  // none above it and stays.
  if (std::abs(std::strtod(text, nullptr)) >= 1000.0 && exponent < 9) {
    exponent += 3;
    mantissa /= 1000.0;
    whole = 1;
    decimals = std::max(0, digits - whole);
    std::snprintf(text, sizeof text, "%.*f", decimals, mantissa);
  }
  const std::string prefix = kPrefixes[(exponent + 15) / 3];
  return std::string(text) + " " + prefix + unit;
}

std::string hertz(double value) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f Hz", value);
  return text;
}

std::string exactNumber(double value) {
  if (!std::isfinite(value)) return "";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace xtalfit
