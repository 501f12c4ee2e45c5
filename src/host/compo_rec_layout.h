// TCompoRec: one component instance of the host's schematic. 6680 bytes.
// The plug-in touches only the fields listed here.
#pragma once

#include <cstddef>

namespace hx::host::TCompoRec {

inline constexpr std::size_t size = 6680;
inline constexpr std::size_t ident = 0;         // 32-bit host code; never written
inline constexpr std::size_t catalogIndex = 4;  // 16-bit catalogue entry, from 0
inline constexpr std::size_t kindName = 6;      // 10 UTF-16 units
inline constexpr std::size_t kindNameUnits = 10;
inline constexpr std::size_t symbolWidth = 36;   // 16-bit, pixels
inline constexpr std::size_t symbolHeight = 38;  // 16-bit, pixels
inline constexpr std::size_t pinCount = 50;      // 16-bit
inline constexpr std::size_t pins = 52;          // pin i at pins + pinSize * i
inline constexpr std::size_t pinSize = 12;
inline constexpr std::size_t pinX = 0;          // within a pin: 16-bit
inline constexpr std::size_t pinY = 2;          // within a pin: 16-bit
inline constexpr std::size_t pinState = 11;     // within a pin: 8-bit
inline constexpr std::size_t paramText = 5666;  // cell i at paramText + paramCellSize * i
inline constexpr std::size_t paramCellSize = 32;
inline constexpr std::size_t paramCellCount = 20;

}  // namespace hx::host::TCompoRec
