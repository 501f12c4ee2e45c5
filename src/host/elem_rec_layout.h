// TElemRec: one primitive element of the host's simulator. 152 bytes.
// Bytes 6-7, 20-23, 31-35, 43 and 48-71 belong to the host and stay as they are.
#pragma once

#include <cstddef>

namespace hx::host::TElemRec {

inline constexpr std::size_t size = 152;
inline constexpr std::size_t marker = 0;              // 32-bit ElementMarker
inline constexpr std::size_t kind = 4;                // 16-bit element kind code
inline constexpr std::size_t componentIndex = 8;      // 32-bit index of the owning instance
inline constexpr std::size_t reserved = 12;           // 32-bit, written as 0
inline constexpr std::size_t id = 16;                 // 16-bit element id
inline constexpr std::size_t terminalCount = 18;      // 16-bit
inline constexpr std::size_t terminal1Marker = 24;    // 32-bit ElementMarker
inline constexpr std::size_t terminal1LinkId = 28;    // 16-bit id of the joined element
inline constexpr std::size_t terminal1LinkSide = 30;  // 8-bit: 0 its terminal 1, 1 its terminal 2
inline constexpr std::size_t terminal2Marker = 36;
inline constexpr std::size_t terminal2LinkId = 40;
inline constexpr std::size_t terminal2LinkSide = 42;
inline constexpr std::size_t terminal1Pin = 44;  // 16-bit signed pin, -1 for none
inline constexpr std::size_t terminal2Pin = 46;
inline constexpr std::size_t values = 72;  // 10 x 64-bit float; values[0] is the element's value
inline constexpr std::size_t valueCount = 10;

}  // namespace hx::host::TElemRec
