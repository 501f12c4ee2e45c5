// The CSV reader: a part's impedance, or the |S21| a scalar analyser measured,
// over frequency, its columns named by the header line.
#pragma once

#include <string>
#include <string_view>

#include "sweep.h"

namespace xtalfit {

// The header is the first line that is neither blank nor a comment (# or !
// first); its separator (comma, else semicolon, else tab) separates every
// line. Columns: the frequency with its unit (f_hz, freq_khz, "frequency
// (MHz)", f/GHz), and either R and X or |Z| and the phase (r_ohm, x_ohm,
// "|z| (ohm)", phase_deg, arg_rad; ohms and degrees when no unit is given),
// giving an Impedance sweep; or one level, the magnitude of S21 in decibels
// or linear (s21_db, "Level (dB)", gain/dB, |s21|, s21_mag, level_lin; S21's
// own names are linear without a unit), giving a Scalar sweep. An absolute
// level (dBm) is refused: it is no ratio until normalised to the through.
// Cells may be quoted; trailing empty cells are ignored. Throws SweepError
// with the line and column for anything else.
Sweep readCsvSweep(std::string_view bytes, const std::string& file);

}  // namespace xtalfit
