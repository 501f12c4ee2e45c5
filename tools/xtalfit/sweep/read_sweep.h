// A sweep file read by the reader its name calls for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xtalfit/sweep/csv_header.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// Larger files are refused by their size before they are read; a stream once
// it passes the limit.
constexpr std::size_t kLargestSweepFile = 256u << 20;

// bytes read as the name file says: .csv by the CSV reader (with csv), .ts
// and .sNp (any case) by the Touchstone reader, whose option line says what
// csv would. Throws SweepError, for another name too.
Sweep readSweep(std::string_view bytes, const std::string& file, const CsvOptions& csv = {});

// The file at path, at most kLargestSweepFile bytes, read by readSweep; a
// FIFO is read as a stream, a device or folder refused. Throws SweepError
// when it cannot be read.
Sweep readSweepFile(const std::string& path, const CsvOptions& csv = {});

}  // namespace xtalfit
