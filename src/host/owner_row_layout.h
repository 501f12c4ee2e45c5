// TOwnerRow: one row of the owner table handed to NumChgCompo. 64 bytes.
#pragma once

#include <cstddef>

namespace hx::host::TOwnerRow {

inline constexpr std::size_t size = 64;
inline constexpr std::size_t ident = 48;  // 32-bit, compared with TCompoRec ident

}  // namespace hx::host::TOwnerRow
