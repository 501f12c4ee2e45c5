// Many sweeps at once: one job per sweep, taken in turn by a pool of threads.
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/parallel.h"

namespace xtalfit {

std::vector<FitOutcome> fitSweeps(const std::vector<Sweep>& sweeps, const FitOptions& options,
                                  unsigned threads) {
  std::vector<FitOutcome> outcomes(sweeps.size());
  forEachInParallel(sweeps.size(), threads, [&](std::size_t i) {
    try {
      outcomes[i].result = fitSweep(sweeps[i], options);
    } catch (const FitError& e) {
      outcomes[i].error = e.what();
    }
  });
  return outcomes;
}

}  // namespace xtalfit
