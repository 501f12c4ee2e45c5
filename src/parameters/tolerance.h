// The crystal's one user parameter: its tolerance in percent, a whole number
// from 0 to 100, held in field 0 of a ";"-terminated parameter text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hx::parameters {

// A parameter as the descriptor, the check and the model see it.
struct Parameter {
  std::uint16_t nameText;      // the index of its localized name
  std::u16string_view format;  // the host's format code
  std::uint16_t unitText;      // the index of its localized unit
  std::int32_t minimum;        // the whole numbers the check keeps, inclusive
  std::int32_t maximum;
  std::u16string_view fallback;  // what the check writes in place of any other text
  std::size_t cell;              // the instance's parameter text cell that holds it
};

// The one row: "Tolerance;ft0;%;", 0 to 100 or "0", in cell 0.
inline constexpr Parameter kTolerance{2, u"ft0", 3, 0, 100, u"0", 0};

// Parses a whole number the way users type it: leading spaces, one optional
// sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X". Nothing may follow the digits. Empty when the text is no number or
// does not fit 32 bits.
std::optional<std::int32_t> parseTolerance(std::u16string_view field);

// The checked form of a parameter text: its ";"-terminated fields with field 0
// replaced by the fallback unless it is a tolerance within the range. A trailing piece
// without ";" is dropped; a text without any ";" is all field 0.
std::u16string checkParameterText(std::u16string_view text);

}  // namespace hx::parameters
