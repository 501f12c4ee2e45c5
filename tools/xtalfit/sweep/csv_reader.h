// The CSV reader: a part's impedance, S-parameters, or the |S21| a scalar
// analyser measured, over frequency, its columns named by the header line.
#pragma once

#include <string>
#include <string_view>

#include "xtalfit/sweep/csv_header.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// The header is the first line that is neither blank nor a comment (# or !
// first); its separator (comma, else semicolon, else tab) separates every
// line. A cell names a quantity, a part of it and a unit ("f_hz", "S21 phase
// (deg)", "re(Z)", "|Z| [kOhm]", "Level (dB)"; the spellings: README). The
// frequency with its unit (or the one options give), and either an impedance,
// R and X or |Z| and the phase (ohms and degrees where no unit is given),
// giving an Impedance sweep; or S-parameters, each as real and imaginary
// parts or as a magnitude (linear or in dB) and a phase, with an optional
// z0_ohm column (the same on every row; 50 ohms without it), giving a
// OnePort sweep (S11 alone) or a TwoPort one (S21 and any others); or one
// level, the magnitude of S21 alone, giving a Scalar sweep. Unnamed parts
// (re, im, magnitude, phase) are options.unnamed's, but a phase beside the
// magnitude of one quantity is that quantity's. An absolute level (dBm) is
// refused: it is no ratio until normalised to the through. With semicolons or
// tabs between cells, numbers may use a decimal comma, one mark for the whole
// file. Cells may be quoted; trailing empty cells are ignored. Throws
// SweepError with the line and column for anything else.
Sweep readCsvSweep(std::string_view bytes, const std::string& file, const CsvOptions& options = {});

}  // namespace xtalfit
