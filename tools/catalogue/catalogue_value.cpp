#include "catalogue_value.h"

#include <charconv>
#include <cmath>

#include "decimal_number.h"

namespace xtal {
namespace {

// Numbers up to this many characters are read directly.
constexpr std::size_t kShortNumber = 32;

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
  const std::optional<DecimalText> scanned = scanDecimal(number);
  if (!scanned || scanned->length != number.size()) return std::nullopt;
  if (number.size() > kShortNumber) return decimalValue(number, *scanned);
  // A number as catalogues write it, read as it stands; from_chars takes no
  // "+", and a "+" changes no value.
  char ascii[kShortNumber];
  std::size_t length = 0;
  for (char16_t unit : number) {
    if (unit != u'+') ascii[length++] = static_cast<char>(unit);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(ascii, ascii + length, value);
  if (error != std::errc() || end != ascii + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace xtal
