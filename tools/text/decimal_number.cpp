#include "text/decimal_number.h"

#include <charconv>
#include <cmath>
#include <string>

namespace xtal {
namespace {

// Far beyond the exponent range of a double, small enough to add safely.
constexpr long kExponentLimit = 100000;
// A UTF-16 number up to this long is read from a copy as it stands.
constexpr std::size_t kShortNumber = 32;

template <typename Char>
bool isDigit(Char unit) {
  return unit >= Char('0') && unit <= Char('9');
}

template <typename Char>
std::optional<DecimalText> scan(std::basic_string_view<Char> text) {
  const auto digitAt = [&](std::size_t i) { return i < text.size() && isDigit(text[i]); };
  std::size_t i = 0;
  if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) ++i;
  std::size_t digits = 0;
  for (; digitAt(i); ++i) ++digits;
  if (i < text.size() && text[i] == Char('.')) {
    for (++i; digitAt(i); ++i) ++digits;
  }
  if (digits == 0) return std::nullopt;

  DecimalText number;
  number.mantissaLength = i;
  if (i < text.size() && (text[i] == Char('e') || text[i] == Char('E'))) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) {
      negative = text[i++] == Char('-');
    }
    if (!digitAt(i)) return std::nullopt;
    for (; digitAt(i); ++i) {
      number.exponent = number.exponent * 10 + static_cast<long>(text[i] - Char('0'));
      if (number.exponent > kExponentLimit) number.exponent = kExponentLimit;
    }
    if (negative) number.exponent = -number.exponent;
  }
  number.length = i;
  return number;
}

// The scanned number's mantissa as ASCII without a '+', then one exponent that
// folds in the power of ten, read once: "18" with -12 rounds as "18e-12"
// does, and an exponent of a million digits takes a few bytes.
DecimalRead compactRead(std::u16string_view text, const DecimalText& number, int powerOfTen) {
  char shortBuffer[kLongestMantissa + 16];
  std::string longBuffer;
  char* buffer = shortBuffer;
  std::size_t capacity = sizeof shortBuffer;
  if (number.mantissaLength > kLongestMantissa) {
    longBuffer.resize(number.mantissaLength + 16);
    buffer = longBuffer.data();
    capacity = longBuffer.size();
  }
  std::size_t length = 0;
  for (std::size_t i = 0; i < number.mantissaLength; ++i) {
    if (text[i] != u'+') buffer[length++] = static_cast<char>(text[i]);
  }
  buffer[length++] = 'e';
  const long exponent = number.exponent + powerOfTen;
  length = static_cast<std::size_t>(
      std::to_chars(buffer + length, buffer + capacity, exponent).ptr - buffer);
  double value = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + length, value);
  if (error == std::errc::result_out_of_range) return {DecimalStatus::OutOfRange, 0.0};
  if (error != std::errc() || end != buffer + length || !std::isfinite(value)) {
    return {DecimalStatus::NotANumber, 0.0};
  }
  return {DecimalStatus::Read, value};
}

}  // namespace

std::optional<DecimalText> scanDecimal(std::string_view text) { return scan(text); }
std::optional<DecimalText> scanDecimal(std::u16string_view text) { return scan(text); }

std::optional<double> decimalValue(std::u16string_view text, const DecimalText& number,
                                   int powerOfTen) {
  if (number.mantissaLength > kLongestMantissa || number.length > text.size()) return std::nullopt;
  const DecimalRead read = compactRead(text, number, powerOfTen);
  if (read.status != DecimalStatus::Read) return std::nullopt;
  return read.value;
}

DecimalRead readDecimal(std::string_view text) {
  constexpr DecimalRead kNotANumber{DecimalStatus::NotANumber, 0.0};
  // from_chars takes no leading '+' and would take "inf", "nan" and
  // "infinity": both are decided here. It reads the rest of scanDecimal's
  // form, and only that, in one pass.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !(isDigit(digits.front()) || digits.front() == '.')) return kNotANumber;
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return kNotANumber;
  if (error == std::errc::result_out_of_range) return {DecimalStatus::OutOfRange, 0.0};
  if (error != std::errc() || !std::isfinite(value)) return kNotANumber;
  return {DecimalStatus::Read, value};
}

DecimalRead readDecimal(std::u16string_view text) {
  const std::optional<DecimalText> number = scanDecimal(text);
  if (!number || number->length != text.size()) return {DecimalStatus::NotANumber, 0.0};
  if (text.size() > kShortNumber) return compactRead(text, *number, 0);
  // A number as catalogues write it, read as it stands; a '+' changes no
  // value.
  char ascii[kShortNumber];
  std::size_t length = 0;
  for (char16_t unit : text) {
    if (unit != u'+') ascii[length++] = static_cast<char>(unit);
  }
  return readDecimal(std::string_view(ascii, length));
}

std::string shortestDecimal(double value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

}  // namespace xtal
