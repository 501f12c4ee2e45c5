#include "text/si_parse.h"

#include <iterator>
#include <string>

#include "text/decimal_number.h"
#include "text/utf.h"

namespace xtal {
namespace {

struct Spelling {
  std::u16string_view text;
  int powerOfTen;
};

// The longest spelling first.
constexpr Spelling kSi[] = {
    {u"f", -15}, {u"p", -12}, {u"n", -9}, {u"u", -6}, {u"\u00B5", -6},
    {u"m", -3},  {u"k", 3},   {u"M", 6},  {u"G", 9},  {u"T", 12},
};
constexpr Spelling kSpice[] = {
    {u"meg", 6},     {u"f", -15}, {u"p", -12}, {u"n", -9}, {u"u", -6}, {u"\u00B5", -6},
    {u"\u03BC", -6}, {u"m", -3},  {u"k", 3},   {u"g", 9},  {u"t", 12},
};

char16_t lowerAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix, bool foldCase) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char16_t unit = foldCase ? lowerAscii(text[i]) : text[i];
    if (unit != prefix[i]) return false;
  }
  return true;
}

bool sameFolded(std::u16string_view text, std::u16string_view unit) {
  if (text.size() != unit.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != lowerAscii(unit[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<ScaleFactor> scaleFactorAt(std::u16string_view text, ScaleLetters letters) {
  const bool spice = letters == ScaleLetters::Spice;
  const Spelling* spellings = spice ? kSpice : kSi;
  const std::size_t count = spice ? std::size(kSpice) : std::size(kSi);
  for (std::size_t i = 0; i < count; ++i) {
    if (startsWith(text, spellings[i].text, spice)) {
      return ScaleFactor{spellings[i].powerOfTen, spellings[i].text.size()};
    }
  }
  return std::nullopt;
}

std::optional<double> readQuantity(std::string_view text, std::string_view unit,
                                   ScaleLetters letters) {
  const std::u16string units = utf16FromUtf8(text);
  const std::u16string unitUnits = utf16FromUtf8(unit);
  const std::optional<DecimalText> number = scanDecimal(units);
  if (!number) return std::nullopt;
  std::u16string_view rest = std::u16string_view(units).substr(number->length);
  int powerOfTen = 0;
  const bool unitAlone = letters == ScaleLetters::Si && sameFolded(rest, unitUnits);
  if (const std::optional<ScaleFactor> factor = scaleFactorAt(rest, letters);
      factor && !unitAlone) {
    powerOfTen = factor->powerOfTen;
    rest.remove_prefix(factor->length);
  }
  if (!rest.empty() && !sameFolded(rest, unitUnits)) return std::nullopt;
  return decimalValue(units, *number, powerOfTen);
}

}  // namespace xtal
