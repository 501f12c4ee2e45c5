// TElemRec: one primitive element of the host's simulator. 152 bytes.
// Bytes 6-7, 20-23, 31-35, 43 and 48-71 belong to the host and stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/record_bytes.h"

namespace hx::host::TElemRec {

inline constexpr std::size_t size = 152;
inline constexpr Field<std::uint32_t> marker{0};          // ElementMarker
inline constexpr Field<std::uint16_t> kind{4};            // element kind code
inline constexpr Field<std::uint32_t> componentIndex{8};  // index of the owning instance
inline constexpr Field<std::uint32_t> reserved{12};       // written as 0
inline constexpr Field<std::uint16_t> id{16};             // the element's id
inline constexpr Field<std::uint16_t> terminalCount{18};
inline constexpr Field<std::uint32_t> terminal1Marker{24};   // ElementMarker
inline constexpr Field<std::uint16_t> terminal1LinkId{28};   // id of the joined element
inline constexpr Field<std::uint8_t> terminal1LinkSide{30};  // 0 its terminal 1, 1 its terminal 2
inline constexpr Field<std::uint32_t> terminal2Marker{36};
inline constexpr Field<std::uint16_t> terminal2LinkId{40};
inline constexpr Field<std::uint8_t> terminal2LinkSide{42};
inline constexpr Field<std::int16_t> terminal1Pin{44};  // component pin, -1 for none
inline constexpr Field<std::int16_t> terminal2Pin{46};
inline constexpr Field<double, 10> values{72};  // values[0] is the element's value

}  // namespace hx::host::TElemRec
