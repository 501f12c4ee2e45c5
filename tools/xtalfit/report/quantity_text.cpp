/*
 * Formats doubles as report text; a value that is not finite is answered with "-" or an empty text
 * before any number is formatted.
 */
#include "xtalfit/report/quantity_text.h"

#include <cmath>
#include <cstdio>

#include "text/decimal_number.h"
#include "text/si_format.h"

namespace xtalfit {

std::string engineering(double value, const std::string& unit, int digits) {
  if (!std::isfinite(value)) return "-";
  return xtal::siText(value, unit, digits, {true, "u"});
}

std::string engineeringLike(double value, double like, const std::string& unit, int digits) {
  // A NaN value also compares unequal to 0, so it leaves here and engineering prints "-".
  if (value != 0 || !std::isfinite(like) || like == 0) return engineering(value, unit, digits);
  const xtal::SiStyle style{true, "u"};
  return xtal::siText(value, unit, digits, style, xtal::siExponent(like, digits));
}

std::string hertz(double value) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f Hz", value);
  return text;
}

std::string exactNumber(double value) {
  return std::isfinite(value) ? xtal::shortestDecimal(value) : "";
}

}  // namespace xtalfit
