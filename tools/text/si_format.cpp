#include "text/si_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xtal {
namespace {

constexpr int kLowestExponent = -15, kHighestExponent = 12;
const char* const kPrefixes[] = {"f", "p", "n", "", "m", "", "k", "M", "G", "T"};

const char* prefixOf(int exponent, const SiStyle& style) {
  if (exponent == -6) return style.micro;
  return kPrefixes[(exponent - kLowestExponent) / 3];
}

// The value rounded once: its sign, its significant digits and the decimal
// exponent of the first, as "%.*e" writes them.
struct Rounded {
  bool negative;
  std::string digits;
  int exponent;
};

Rounded roundedTo(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  Rounded rounded{text[0] == '-', {}, 0};
  const char* c = text + (rounded.negative ? 1 : 0);
  for (; *c != 'e'; ++c) {
    if (*c != '.') rounded.digits.push_back(*c);
  }
  rounded.exponent = std::atoi(c + 1);
  return rounded;
}

int floorToThree(int exponent) {
  return exponent >= 0 ? exponent / 3 * 3 : -((2 - exponent) / 3 * 3);
}

// The digits placed around the decimal point: the first stands at 10^shift.
std::string placed(const std::string& digits, int shift, bool keepZeros) {
  std::string whole, fraction;
  if (shift < 0) {
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-shift - 1), '0') + digits;
  } else {
    const std::size_t wholeDigits = static_cast<std::size_t>(shift) + 1;
    whole = digits.substr(0, std::min(wholeDigits, digits.size()));
    if (whole.size() < wholeDigits) whole.append(wholeDigits - whole.size(), '0');
    if (digits.size() > wholeDigits) fraction = digits.substr(wholeDigits);
  }
  if (!keepZeros) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  return fraction.empty() ? whole : whole + "." + fraction;
}

std::string nonFinite(double value, std::string_view unit) {
  const char* word = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  return std::string(word) + " " + std::string(unit);
}

}  // namespace

int siExponent(double value, int digits) {
  if (!std::isfinite(value) || value == 0.0) return 0;
  const int exponent = floorToThree(roundedTo(value, std::clamp(digits, 1, 17)).exponent);
  return std::clamp(exponent, kLowestExponent, kHighestExponent);
}

std::string siText(double value, std::string_view unit, int digits, SiStyle style) {
  return siText(value, unit, digits, style, siExponent(value, digits));
}

std::string siText(double value, std::string_view unit, int digits, SiStyle style, int exponent) {
  if (!std::isfinite(value)) return nonFinite(value, unit);
  Rounded rounded = roundedTo(value, std::clamp(digits, 1, 17));
  // 0 has its digits wherever the prefix puts them: "0.00000 pF".
  if (value == 0.0) rounded.exponent = exponent;
  const std::string number = placed(rounded.digits, rounded.exponent - exponent, style.keepZeros);
  return (rounded.negative ? "-" : "") + number + " " + prefixOf(exponent, style) +
         std::string(unit);
}

}  // namespace xtal
