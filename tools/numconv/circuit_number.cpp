#include "numconv/circuit_number.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "text/decimal_number.h"
#include "text/si_parse.h"

namespace xtal {
namespace {

bool isSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }

char16_t lowerAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool isUnitLetter(char16_t unit) {
  const char16_t lower = lowerAscii(unit);
  return (lower >= u'a' && lower <= u'z') || unit == u'\u03A9' || unit == u'\u2126';
}

std::u16string_view trimSpaces(std::u16string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool startsWithFolded(std::u16string_view text, std::u16string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (lowerAscii(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

int hexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  const char16_t lower = lowerAscii(unit);
  if (lower >= u'a' && lower <= u'f') return lower - u'a' + 10;
  return -1;
}

// The whole number of a text with a hexadecimal prefix after its sign: "$",
// "x", "X", "0x" or "0X", then digits read into a 32-bit pattern of at most
// 8 significant digits (leading zeros are free), taken as a signed number
// and then negated by a "-". The parameter check reads the same forms with
// the same value. Nothing when the text has no such prefix; NaN when the
// prefix is not followed by a complete number.
std::optional<double> hexadecimalNumber(std::u16string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (startsWithFolded(text, u"0x")) {
    text.remove_prefix(2);
  } else if (!text.empty() && (text.front() == u'$' || lowerAscii(text.front()) == u'x')) {
    text.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
  if (text.empty()) return kNotANumber;
  std::uint32_t pattern = 0;
  int significant = 0;
  for (char16_t unit : text) {
    const int digit = hexDigit(unit);
    if (digit < 0) return kNotANumber;
    if (significant > 0 || digit != 0) ++significant;
    if (significant > 8) return kNotANumber;
    pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
  }
  const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(pattern));
  // "-$80000000" would be 2^31, beyond a signed 32-bit number.
  if (negative && value == std::numeric_limits<std::int32_t>::min()) return kNotANumber;
  return static_cast<double>(negative ? -value : value);
}

bool isUnit(std::u16string_view text) {
  if (text == u"%") return true;
  for (char16_t unit : text) {
    if (!isUnitLetter(unit)) return false;
  }
  return true;
}

}  // namespace

double circuitNumber(std::u16string_view text) {
  constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
  text = trimSpaces(text);
  if (const std::optional<double> whole = hexadecimalNumber(text)) return *whole;
  const std::optional<DecimalText> number = scanDecimal(text);
  if (!number) return kNotANumber;

  std::u16string_view rest = trimSpaces(text.substr(number->length));
  int powerOfTen = 0;
  if (const std::optional<ScaleFactor> factor = scaleFactorAt(rest, ScaleLetters::Spice)) {
    powerOfTen = factor->powerOfTen;
    rest.remove_prefix(factor->length);
  }
  if (!isUnit(rest)) return kNotANumber;

  const std::optional<double> value = decimalValue(text, *number, powerOfTen);
  return value ? *value : kNotANumber;
}

double cellNumber(const void* cell) {
  if (cell == nullptr) return std::numeric_limits<double>::quiet_NaN();
  // Unit by unit: the cell is host memory that may end right after its NUL.
  char16_t units[kCellUnits];
  std::size_t length = 0;
  for (; length < kCellUnits; ++length) {
    std::memcpy(&units[length], static_cast<const unsigned char*>(cell) + 2 * length, 2);
    if (units[length] == 0) break;
  }
  return circuitNumber(std::u16string_view(units, length));
}

}  // namespace xtal
