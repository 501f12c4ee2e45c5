// TCompoRec: one component instance of the host's schematic. 6680 bytes.
// The plug-in touches only the fields listed here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/record_bytes.h"

namespace hx::host::TCompoRec {

inline constexpr std::size_t size = 6680;
inline constexpr Field<std::uint32_t> ident{0};         // host code; never written
inline constexpr Field<std::uint16_t> catalogIndex{4};  // catalogue entry, from 0
inline constexpr Field<char16_t, 10> kindName{6};
inline constexpr Field<std::uint16_t> symbolWidth{36};  // pixels
inline constexpr Field<std::uint16_t> symbolHeight{38};
inline constexpr Field<std::uint16_t> pinCount{50};

// Pin i at pins + pinSize * i, with its fields at these offsets within it.
inline constexpr std::size_t pins = 52;
inline constexpr std::size_t pinSize = 12;
inline constexpr Field<std::uint16_t> pinX{0};
inline constexpr Field<std::uint16_t> pinY{2};
inline constexpr Field<std::uint8_t> pinState{11};

// The parameter text cells, 16 UTF-16 units each; cell 0 holds the tolerance.
using ParamCell = std::array<char16_t, 16>;
inline constexpr Field<ParamCell, 20> paramText{5666};

}  // namespace hx::host::TCompoRec
