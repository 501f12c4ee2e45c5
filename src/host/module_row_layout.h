// TModuleRow: one row of the module table handed to PElectro. 64 bytes.
#pragma once

#include <cstddef>

namespace hx::host::TModuleRow {

inline constexpr std::size_t size = 64;
inline constexpr std::size_t name = 0;  // UTF-16 file name, NUL-terminated when shorter
inline constexpr std::size_t nameUnits = 17;
inline constexpr std::size_t handle = 40;  // 64-bit module handle; 0 ends the table

}  // namespace hx::host::TModuleRow
