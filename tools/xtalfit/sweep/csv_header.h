// The header of a CSV sweep: each cell a quantity, a part of it and a unit,
// and together the layout of a sweep (csv_reader.h reads the rows).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "xtalfit/sweep/source_text.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// What unnamed columns (re, im, magnitude, phase) are: the quantity the
// fixture measures, S21 unless it says otherwise.
enum class CsvQuantity { Z, S11, S21, S12, S22 };
inline constexpr std::size_t kCsvQuantities = 5;

struct CsvOptions {
  // Hz per unit of a frequency column that names none (--frequency-unit);
  // empty: such a column is refused.
  std::optional<double> frequencyHzPerUnit;
  CsvQuantity unnamed = CsvQuantity::S21;
};

// Where each part of a complex quantity stands, as column indices: real and
// imaginary parts, or magnitude (linear or in dB) and phase.
struct CsvComplex {
  std::optional<std::size_t> real, imaginary, magnitude, phase;
  // To ohms for an impedance (kohm: 1000), 1 for S; a magnitude in dB is
  // turned to a ratio first.
  double realScale = 1, imaginaryScale = 1, magnitudeScale = 1;
  bool decibels = false;
  double radiansPerUnit = 1;  // of the phase
  bool given() const { return real || imaginary || magnitude || phase; }
};

// The sweep the header makes.
struct CsvLayout {
  Sweep::Kind kind = Sweep::Kind::Impedance;
  std::size_t columns = 0;  // cells a row has
  std::size_t frequency = 0;
  double hzPerUnit = 1;
  std::optional<std::size_t> reference;  // z0 in ohms, the same on every row
  CsvComplex quantity[kCsvQuantities];   // by CsvQuantity
};

// The layout of the header cells; throws SweepError at the cell that makes
// none: a name not known, a unit of another quantity, a quantity given
// twice, columns that do not make a sweep.
CsvLayout csvLayout(const SourceText& source, const std::vector<Token>& cells,
                    const CsvOptions& options);

// The most cells a header of a sweep can have: the frequency, the reference
// and two parts of each quantity.
inline constexpr std::size_t kMostCsvColumns = 2 + 2 * kCsvQuantities;

// Hz per unit of a frequency unit a header cell may name ("Hz", "kHz", "MHz",
// "GHz", in any case); nothing for any other text.
std::optional<double> hertzPerFrequencyUnit(std::string_view unit);

// text without the blanks (spaces, tabs) at its ends.
std::string_view trimmed(std::string_view text);

// What the refusals of a header say a CSV sweep may hold.
extern const char* const kCsvHeaderHelp;

}  // namespace xtalfit
