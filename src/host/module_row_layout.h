// TModuleRow: one row of the module table handed to PElectro. 64 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/record_bytes.h"

namespace hx::host::TModuleRow {

inline constexpr std::size_t size = 64;
inline constexpr Field<char16_t, 17> name{0};      // file name, NUL-terminated when shorter
inline constexpr Field<std::uint64_t> handle{40};  // module handle; 0 ends the table

}  // namespace hx::host::TModuleRow
