#include "decimal_number.h"

#include <charconv>
#include <cmath>

namespace xtal {
namespace {

// Far beyond the exponent range of a double, small enough to add safely.
constexpr long kExponentLimit = 100000;
// The longest mantissa taken; a longer one is not a number anyone writes.
constexpr std::size_t kMantissaLimit = 100;

bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

}  // namespace

std::optional<DecimalText> scanDecimal(std::u16string_view text) {
  const auto digitAt = [&](std::size_t i) { return i < text.size() && isDigit(text[i]); };
  std::size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  std::size_t digits = 0;
  for (; digitAt(i); ++i) ++digits;
  if (i < text.size() && text[i] == u'.') {
    for (++i; digitAt(i); ++i) ++digits;
  }
  if (digits == 0) return std::nullopt;

  DecimalText number;
  number.mantissaLength = i;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (!digitAt(i)) return std::nullopt;
    for (; digitAt(i); ++i) {
      number.exponent = number.exponent * 10 + (text[i] - u'0');
      if (number.exponent > kExponentLimit) number.exponent = kExponentLimit;
    }
    if (negative) number.exponent = -number.exponent;
  }
  number.length = i;
  return number;
}

std::optional<double> decimalValue(std::u16string_view text, const DecimalText& number,
                                   int powerOfTen) {
  // The mantissa as ASCII without a '+', then one exponent that folds in the
  // power of ten, so that "18p" rounds exactly as "18e-12" does.
  char buffer[kMantissaLimit + 16];
  if (number.mantissaLength > kMantissaLimit || number.mantissaLength > text.size())
    return std::nullopt;
  std::size_t length = 0;
  for (std::size_t i = 0; i < number.mantissaLength; ++i) {
    if (text[i] != u'+') buffer[length++] = static_cast<char>(text[i]);
  }
  const long exponent = number.exponent + powerOfTen;
  buffer[length++] = 'e';
  length = static_cast<std::size_t>(
      std::to_chars(buffer + length, buffer + sizeof buffer, exponent).ptr - buffer);

  double value = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + length, value);
  if (error != std::errc() || end != buffer + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace xtal
