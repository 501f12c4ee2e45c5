// C0 where the magnitude alone cannot tell it: held so that the model's fp
// meets the measured notch, or at an estimate where the window shows none.
#pragma once

#include <optional>
#include <vector>

#include "crystal/plausibility.h"
#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/descent.h"
#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// Whether the fixture's fp of the model (its crystal's with Cp across C0)
// misses the notch by more than 5 % of fp - fs and three of the notch's
// sigma; the model's fp, when it does.
std::optional<double> fpMissesNotch(const Model& model, const Notch& notch);

// C0 of real crystals, their holders and fixtures.
inline const xtal::PlausibleRange& plausibleC0Range() {
  return xtal::plausibleRange(xtal::CrystalFigure::ShuntCapacitance);
}
inline bool plausibleC0(double c0F) {
  return xtal::plausible(xtal::CrystalFigure::ShuntCapacitance, c0F);
}

struct HeldC0 {
  std::optional<Notch> notch;  // fp held there, C0 following from fs and C1
  double valueF = 0;           // C0 held at an estimate, without a notch
  Warning warning;
};

// Without phase C0 rests on the level off resonance and the place of the dip
// at fp, which a fixture's loss or a disturbed sweep can leave saying
// little. When the fit (map, d) cannot tell it (implausible, on a bound,
// known to no better than 25 %, or putting fp off the measured notch): with
// a measured notch, fp held on it; otherwise C0 held at the fs/fp estimate
// (or the seed's). Empty when the fit tells C0.
std::optional<HeldC0> untoldC0(const UnknownsMap& map, const Descended& d, const Model& seed,
                               const std::vector<ClassicEstimate>& classic,
                               const std::optional<Notch>& notch);

}  // namespace xtalfit::detail
