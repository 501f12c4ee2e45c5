// The crystal's one user parameter: its tolerance in percent, a whole number
// from 0 to 100, held in field 0 of a ";"-terminated parameter text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hx::parameters {

inline constexpr std::int32_t minTolerance = 0;
inline constexpr std::int32_t maxTolerance = 100;

// Parses a whole number the way users type it: leading spaces, one optional
// sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X". Nothing may follow the digits. Empty when the text is no number or
// does not fit 32 bits.
std::optional<std::int32_t> parseTolerance(std::u16string_view field);

// The checked form of a parameter text: its ";"-terminated fields with field 0
// replaced by "0" unless it is a tolerance from 0 to 100. A trailing piece
// without ";" is dropped; a text without any ";" is all field 0.
std::u16string checkParameterText(std::u16string_view text);

}  // namespace hx::parameters
