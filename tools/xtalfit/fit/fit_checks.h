// The checks of a finished fit: each one small function that looks at the fit
// and the sweep and says, under a stable code, what they cannot tell.
#pragma once

#include <vector>

#include "xtalfit/fit/descent.h"
#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// What the checks look at: the window's points, the last descent and the
// roughness of the points it was weighted by, the model's response at each
// point (as the sweep read it), the resonance the points show, and the values
// as they are reported.
struct FitFacts {
  const WindowData& data;
  const Descended& d;
  const Roughness& roughness;
  const std::vector<Complex>& model;
  const ResonanceFeatures& features;
  const FitResult& result;
};

// The warning of every check that finds something, in the order of the table.
std::vector<Warning> checkFit(const FitFacts& facts);

}  // namespace xtalfit::detail
