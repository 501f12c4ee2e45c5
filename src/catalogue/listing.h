// The catalogue listing: the localized heading, then one token per entry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hx::catalogue {

// Writes the listing "P<heading>;" + "I<name>;" per record into the host
// text (dest, capacity), cut to capacity - 1 units and a NUL, and answers the
// number of units written. Takes PluginLock and stores `language` first; a
// capacity below 1 is a range error (an overflow error for -2147483648)
// before the catalogue is opened. A missing entry point is reported (50, 51,
// 52) and leaves the listing as far as it got: the heading alone when LoadDB
// or ReadPCharDB is missing.
std::size_t listCatalogue(void* dest, std::int32_t capacity, std::uint16_t language);

}  // namespace hx::catalogue
