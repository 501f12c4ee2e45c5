/*
 * Turns the text of a value into a double: trims the whitespace, turns away an overlong mantissa
 * before any conversion, and leaves the rest to readDecimal. A refusal comes back as an empty
 * optional.
 */
#include "catalogue/catalogue_value.h"

#include <algorithm>

#include "text/decimal_number.h"

namespace xtal {
namespace {

// The longest mantissa (sign, digits and point) a catalogue value may have.
constexpr std::size_t kLongestValueMantissa = 100;

bool isXmlSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

}  // namespace

std::u16string_view trimmedXmlSpace(std::u16string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> readCatalogueValue(std::u16string_view text) {
  const std::u16string_view number = trimmedXmlSpace(text);
  // Without an exponent the search gives npos, which std::min turns into the whole length. So 100
  // digits and "e5" go on to readDecimal (100 is not above 100), while 101 digits are refused.
  if (number.size() > kLongestValueMantissa &&
      std::min(number.find_first_of(u"eE"), number.size()) > kLongestValueMantissa) {
    return std::nullopt;
  }
  const DecimalRead read = readDecimal(number);
  if (read.status != DecimalStatus::Read) return std::nullopt;
  return read.value;
}

}  // namespace xtal
