// Decimal numbers in text, read the same way in every locale and on every
// system: the one reader of the tools' numbers (value texts, catalogue
// values, sweep files, command lines), and the shortest text of a double.
// For char (ASCII or UTF-8) and char16_t (UTF-16) text alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xtal {

// A decimal number found at the start of a text.
struct DecimalText {
  std::size_t length = 0;          // units of the whole number
  std::size_t mantissaLength = 0;  // sign, digits and point, before any exponent
  long exponent = 0;               // the written exponent, saturated far beyond any double
};

// Scans an optional sign, digits with an optional decimal point (at least one
// digit) and an optional exponent (e or E, an optional sign, digits). Nothing
// when the text does not start so, or when an e after the digits does not
// begin a complete exponent ("1e", "1e+").
std::optional<DecimalText> scanDecimal(std::string_view text);
std::optional<DecimalText> scanDecimal(std::u16string_view text);

// The longest mantissa decimalValue takes; a longer one is not a number
// anyone writes.
inline constexpr std::size_t kLongestMantissa = 100;

// The value of a number scanned at the start of text, times 10^powerOfTen,
// rounded once ("18" with -12 rounds as "18e-12" does). Nothing when it lies
// beyond the range of a double or its mantissa beyond kLongestMantissa.
std::optional<double> decimalValue(std::u16string_view text, const DecimalText& number,
                                   int powerOfTen = 0);

enum class DecimalStatus {
  Read,
  NotANumber,  // not the whole text a number of scanDecimal's form
  OutOfRange,  // a number, but beyond a double either way (1e999, 1e-999)
};
struct DecimalRead {
  DecimalStatus status;
  double value;  // when Read
};

// The whole text as one number of scanDecimal's form, rounded once; no
// spaces, no inf or nan, no hexadecimal, no decimal comma.
DecimalRead readDecimal(std::string_view text);
DecimalRead readDecimal(std::u16string_view text);

// The shortest text that reads back as the same double ("0.1", "2.49e-14",
// "1e+300"); "nan", "inf" or "-inf" for those.
std::string shortestDecimal(double value);

}  // namespace xtal
