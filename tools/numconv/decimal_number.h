// Decimal numbers in text, read the same way in every locale: the scanner
// behind the value-conversion library and the catalogue's numeric fields.
#pragma once

#include <cstddef>
#include <optional>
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
std::optional<DecimalText> scanDecimal(std::u16string_view text);

// The value of a number scanned at the start of text, times 10^powerOfTen,
// rounded once. Nothing when it lies beyond the range of a double.
std::optional<double> decimalValue(std::u16string_view text, const DecimalText& number,
                                   int powerOfTen = 0);

}  // namespace xtal
