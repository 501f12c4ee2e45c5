// What a quartz crystal can be: the ranges beyond which a figure is far more
// likely a mistake (a unit, a field swapped, a fixture misread) than a
// crystal. The catalogue check and the fit both judge by this one table;
// docs/catalogue.md lists it for users.
#pragma once

namespace xtal {

enum class CrystalFigure {
  SeriesResonance,   // fs, Hz
  QualityFactor,     // Q
  CapacitanceRatio,  // C0 / C1
  ShuntCapacitance,  // C0, F
};

struct PlausibleRange {
  CrystalFigure figure;
  const char* name;  // "fs"
  double low, high;  // inclusive
  const char* text;  // the range as messages say it: "1 kHz to 1 GHz"
};

const PlausibleRange& plausibleRange(CrystalFigure figure);
// A finite value within the figure's range.
bool plausible(CrystalFigure figure, double value);

}  // namespace xtal
