// A sweep file read by the reader its name calls for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sweep.h"

namespace xtalfit {

// Larger files are refused before they are read to the end.
constexpr std::size_t kLargestSweepFile = 256u << 20;

// bytes read as the name file says: .csv by the CSV reader, .ts and .sNp
// (any case) by the Touchstone reader. Throws SweepError, for another name
// too.
Sweep readSweep(std::string_view bytes, const std::string& file);

// The file at path, at most kLargestSweepFile bytes, read by readSweep.
// Throws SweepError when it cannot be read.
Sweep readSweepFile(const std::string& path);

}  // namespace xtalfit
