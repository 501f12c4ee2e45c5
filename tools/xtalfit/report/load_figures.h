// What the fitted crystal does at a load capacitance: fL, its offset from the
// nominal frequency, the trim sensitivity, and the load that would put fL on
// the nominal.
#pragma once

#include <limits>
#include <optional>

#include "xtalfit/fit/fit.h"

namespace xtalfit {

// fL more than this far from the nominal frequency is warned of.
inline constexpr double kOffNominalPpm = 50.0;

struct LoadFigures {
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  double loadCapacitanceF = 0;  // CL; 0 is series mode, where fL is fs
  double flHz = kNaN;
  // fL's uncertainty in the fit's three parts, each from the same part of
  // fs, C1 and C0 taken as independent: the 1 sigma of the noise, the
  // systematic part (NaN where the fit measured none) and the two combined.
  // NaN when a value it comes from has none.
  double flSigmaHz = kNaN;
  double flSystematicHz = kNaN;
  double flUncertaintyHz = kNaN;
  std::optional<double> nominalHz;
  double offsetPpm = kNaN;  // fL from the nominal; NaN without one
  // (d fL / d CL) / fL in ppm per pF: exact, and to first order in
  // C1 / (C0 + CL) as application notes write it. NaN in series mode.
  double trimPpmPerPf = kNaN;
  double trimFirstOrderPpmPerPf = kNaN;
  // The CL that puts fL on the nominal; NaN without a nominal or where no
  // load does (a nominal at or below fs, or at or above fp).
  double loadForNominalF = kNaN;
};

// The figures of the fitted crystal at loadCapacitanceF.
LoadFigures loadFigures(const FitResult& fit, double loadCapacitanceF,
                        std::optional<double> nominalHz);

// The warning "fl_off_nominal" when fL misses the nominal by more than
// kOffNominalPpm; nothing otherwise.
std::optional<Warning> offNominalWarning(const LoadFigures& load);

}  // namespace xtalfit
