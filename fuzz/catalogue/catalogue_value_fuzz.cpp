// A catalogue value: accepted exactly when it is a plain decimal number with
// XML whitespace around it that a double holds (neither overflowing nor
// vanishing to 0), and then the double strtod reads from it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "catalogue/catalogue_value.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reference grammar: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
// with at most 100 characters before the exponent.
bool plainDecimal(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0 || i > 100) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !isDigit(text[i])) return false;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses how the rest becomes UTF-16: bytes as units, or
  // pairs of bytes as units.
  if (size == 0) return 0;
  std::u16string text;
  if (data[0] & 1) {
    for (std::size_t i = 1; i + 1 < size; i += 2)
      text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  } else {
    for (std::size_t i = 1; i < size; ++i) text.push_back(data[i]);
  }
  const std::optional<double> value = xtal::readCatalogueValue(text);

  std::size_t first = 0, last = text.size();
  while (first < last && text[first] < 0x80 && isSpace(char(text[first]))) ++first;
  while (last > first && text[last - 1] < 0x80 && isSpace(char(text[last - 1]))) --last;
  std::string ascii;
  bool isAscii = true;
  for (std::size_t i = first; i < last; ++i) {
    if (text[i] >= 0x80 || text[i] == 0) isAscii = false;
    ascii.push_back(static_cast<char>(text[i]));
  }
  double expected = 0;
  bool number = isAscii && plainDecimal(ascii);
  if (number) {
    expected = std::strtod(ascii.c_str(), nullptr);
    const std::string mantissa = ascii.substr(0, ascii.find_first_of("eE"));
    const bool vanished = expected == 0 && mantissa.find_first_of("123456789") != std::string::npos;
    number = std::isfinite(expected) && !vanished;
  }
  if (value.has_value() != number) {
    std::fprintf(stderr, "catalogue_value: \"%s\" %s, expected %s\n", ascii.c_str(),
                 value ? "accepted" : "refused", number ? "a number" : "no number");
    std::abort();
  }
  if (value && std::memcmp(&*value, &expected, sizeof expected) != 0) {
    std::fprintf(stderr, "catalogue_value: \"%s\" read as %.17g, strtod %.17g\n", ascii.c_str(),
                 *value, expected);
    std::abort();
  }
  return 0;
}
