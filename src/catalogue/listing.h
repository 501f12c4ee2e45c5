// The catalogue listing: the localized heading, then one token per entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/plugin_state.h"

namespace hx::catalogue {

// The body of GetCompo: writes the listing "P<heading>;" + "I<name>;" per
// record into the host text (dest, capacity), cut to capacity - 1 units and a
// NUL, and answers the number of units written. Caller holds PluginLock with
// the call's language stored. A capacity below 1 is a range error (an
// overflow error for -2147483648) before the catalogue is opened. A missing
// entry point is reported (50, 51, 52) and leaves the listing as far as it
// got: the heading alone when LoadDB or ReadPCharDB is missing.
std::size_t listCatalogue(plugin::SharedState& state, void* dest, std::int32_t capacity);

}  // namespace hx::catalogue
