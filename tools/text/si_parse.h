// Quantities as people and SPICE write them, "10.5M", "18pF", "1meg": the one
// reader of scale letters, with the meaning of "M" said by the caller.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace xtal {

enum class ScaleLetters {
  // SI prefixes, case as written: f p n u µ m k M G T; "m" is milli, "M" mega.
  Si,
  // SPICE's, any case: f p n u µ m k meg g t; "m" and "M" are milli, "meg"
  // mega; "1F" is one femto.
  Spice,
};

struct ScaleFactor {
  int powerOfTen;
  std::size_t length;  // UTF-16 units of its spelling
};

// The scale factor at the start of text (the longest spelling: "meg" before
// "m"); nothing when there is none.
std::optional<ScaleFactor> scaleFactorAt(std::u16string_view text, ScaleLetters letters);

// The whole text as a decimal number (readDecimal's form), then an optional
// scale factor, then optionally `unit` (in any case), rounded once. With SI
// letters a text whose rest is the unit alone has no factor ("18F" is 18
// farads); with SPICE's the factor comes first ("18F" is 18 femtofarads, as
// ngspice reads it). Nothing for anything else, or beyond a double.
std::optional<double> readQuantity(std::string_view text, std::string_view unit,
                                   ScaleLetters letters);

}  // namespace xtal
