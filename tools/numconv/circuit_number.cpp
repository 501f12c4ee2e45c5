#include "circuit_number.h"

#include <cstring>
#include <limits>
#include <optional>

#include "decimal_number.h"

namespace xtal {
namespace {

struct ScaleFactor {
  std::u16string_view spelling;  // lower case
  int powerOfTen;
};

// "meg" before "m": the longest spelling wins.
constexpr ScaleFactor kScaleFactors[] = {
    {u"meg", 6},     {u"f", -15}, {u"p", -12}, {u"n", -9}, {u"u", -6}, {u"\u00B5", -6},
    {u"\u03BC", -6}, {u"m", -3},  {u"k", 3},   {u"g", 9},  {u"t", 12},
};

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

std::optional<ScaleFactor> scaleFactorAt(std::u16string_view text) {
  for (const ScaleFactor& factor : kScaleFactors) {
    if (startsWithFolded(text, factor.spelling)) return factor;
  }
  return std::nullopt;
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
  const std::optional<DecimalText> number = scanDecimal(text);
  if (!number) return kNotANumber;

  std::u16string_view rest = trimSpaces(text.substr(number->length));
  int powerOfTen = 0;
  if (const std::optional<ScaleFactor> factor = scaleFactorAt(rest)) {
    powerOfTen = factor->powerOfTen;
    rest.remove_prefix(factor->spelling.size());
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
