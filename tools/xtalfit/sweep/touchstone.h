// The Touchstone reader: network data of one- and two-port files, version 1.x
// (the port count from the .s1p or .s2p name) and 2.0 ([Version] 2.0 first).
#pragma once

#include <string>
#include <string_view>

#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// S-, Y- or Z-parameters in DB, MA or RI format, converted to S-parameters
// relative to the file's reference impedance. Comments may hold any bytes;
// a row may wrap over lines but each frequency begins a line; a 1.x noise
// block (where the frequency falls) and 2.0 [Noise Data] are checked as
// numbers and left out. Throws SweepError with the line and column for
// malformed input and for files the fit cannot use: more than two ports,
// H- or G-parameters, mixed-mode data, a complex reference impedance, or
// ports with different references. file names the file in messages and, for
// 1.x, gives the port count by its extension.
Sweep readTouchstone(std::string_view bytes, const std::string& file);

}  // namespace xtalfit
