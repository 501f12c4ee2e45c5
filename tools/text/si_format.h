// Quantities with an SI prefix, "27 fF", "265.110 mH", "10.00395 MHz": the
// one formatter of the tools. The value is rounded once to its significant
// digits before the prefix is chosen, so that a rounding that carries into
// the next power of a thousand takes the next prefix: 0.9999996 H to six
// digits is "1 H", never "1000 mH".
#pragma once

#include <string>
#include <string_view>

namespace xtal {

struct SiStyle {
  bool keepZeros = false;        // "4.70000 pF" rather than "4.7 pF"
  const char* micro = "\u00B5";  // "u" for ASCII text
};

// The power of ten (a multiple of 3, from -15 for "f" to 12 for "T") of the
// prefix that value rounded to `digits` significant digits takes.
int siExponent(double value, int digits);

// value to `digits` significant digits (1 to 17) with the prefix of
// siExponent, or of `exponent` when given (a multiple of 3 in that range),
// a space, the prefix and the unit. A value beyond the prefixes keeps its
// digits: "1500000 TΩ", "0.0001 fF". Not finite: "nan", "inf" or "-inf", a space and the
// unit.
std::string siText(double value, std::string_view unit, int digits, SiStyle style = {});
std::string siText(double value, std::string_view unit, int digits, SiStyle style, int exponent);

}  // namespace xtal
