// TOwnerRow: one row of the owner table handed to NumChgCompo. 64 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/record_bytes.h"

namespace hx::host::TOwnerRow {

inline constexpr std::size_t size = 64;
inline constexpr Field<std::uint32_t> ident{48};  // compared with TCompoRec ident

}  // namespace hx::host::TOwnerRow
