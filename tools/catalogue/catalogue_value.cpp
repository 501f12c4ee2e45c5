#include "catalogue_value.h"

#include "decimal_number.h"

namespace xtal {
namespace {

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
  return decimalValue(number, *scanned);
}

}  // namespace xtal
