// xtalfit's numerical core: a crystal's Butterworth-Van Dyke circuit in its
// measurement fixture, the classic closed-form estimates, and the weighted
// least-squares fit of the circuit to a measured sweep.
//
// Every function is reentrant: no global state, nothing shared between calls.
// Sweeps may be fitted on as many threads at once as there are.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "xtalfit/fit/fit_options.h"
#include "xtalfit/fit/fit_result.h"
#include "xtalfit/fit/model.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// Fits the crystal in its fixture to the sweep. Throws FitError when the
// sweep cannot give a fit (too few points, no resonance in the window, a
// window outside the sweep, a quantity the sweep does not hold).
FitResult fitSweep(const Sweep& sweep, const FitOptions& options = {});

// One sweep's fit or, when it could not be fitted, why.
struct FitOutcome {
  std::optional<FitResult> result;
  std::string error;  // FitError's text when result is empty
};
// fitSweep of each sweep on up to `threads` threads (forEachInParallel, 0:
// one per core); outcomes in the order of the sweeps.
std::vector<FitOutcome> fitSweeps(const std::vector<Sweep>& sweeps, const FitOptions& options,
                                  unsigned threads = 0);

}  // namespace xtalfit
