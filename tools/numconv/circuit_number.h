// Numbers as circuit-simulation users write them in a parameter text.
#pragma once

#include <cstddef>
#include <string_view>

namespace xtal {

// A host parameter cell: 32 bytes, at most 16 UTF-16 units, NUL-terminated
// when shorter.
constexpr std::size_t kCellUnits = 16;

// The number a text denotes, or NaN. Accepted: spaces, a hexadecimal whole
// number ("$10", "x10", "0x10", with an optional sign before the prefix, as
// the tolerance check reads them), spaces; or spaces, a decimal number
// (scanDecimal), spaces, an optional scale factor directly followed by an
// optional unit, spaces. Scale factors are SPICE's (ScaleLetters::Spice):
// "M" is milli and "MEG" mega; a unit is a run of letters (Ω included) or
// one "%". As in SPICE, "1F" is one femto, not one farad.
double circuitNumber(std::u16string_view text);

// circuitNumber of a host cell; reads no unit past the NUL or past 16 units.
double cellNumber(const void* cell);

}  // namespace xtal
