/*
 * Looks a figure up in one constant table and tests the value against the limits of that row.
 */
#include "crystal/plausibility.h"

#include <cmath>

namespace xtal {
namespace {

// Limits and text are separate entries, changed together; a figure without a row would get the
// first one, fs.
constexpr PlausibleRange kRanges[] = {
    {CrystalFigure::SeriesResonance, "fs", 1e3, 1e9, "1 kHz to 1 GHz"},
    {CrystalFigure::QualityFactor, "Q", 1e3, 1e7, "1000 to 10 000 000"},
    {CrystalFigure::CapacitanceRatio, "C0/C1", 50, 1e5, "50 to 100 000"},
    {CrystalFigure::ShuntCapacitance, "C0", 0.1e-12, 100e-12, "0.1 pF to 100 pF"},
};

}  // namespace

const PlausibleRange& plausibleRange(CrystalFigure figure) {
  for (const PlausibleRange& range : kRanges) {
    if (range.figure == figure) return range;
  }
  return kRanges[0];
}

bool plausible(CrystalFigure figure, double value) {
  const PlausibleRange& range = plausibleRange(figure);
  return std::isfinite(value) && value >= range.low && value <= range.high;
}

}  // namespace xtal
