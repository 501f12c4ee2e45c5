// xtalfit's numerical core: a crystal's Butterworth-Van Dyke circuit in its
// measurement fixture, the classic closed-form estimates, and the weighted
// least-squares fit of the circuit to a measured sweep.
//
// Every function is reentrant: no global state, nothing shared between calls.
// Sweeps may be fitted on as many threads at once as there are.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classic_estimate.h"
#include "model.h"
#include "sweep.h"

namespace xtalfit {

// What a fit (or the reading of its sweep) warns of: a stable code for
// programs and tests ("poor_fit"), and a sentence for people.
struct Warning {
  std::string code;
  std::string text;
};
inline bool operator==(const Warning& a, const Warning& b) {
  return a.code == b.code && a.text == b.text;
}
// Whether one of the warnings has this code.
bool hasWarning(const std::vector<Warning>& warnings, std::string_view code);

struct FrequencyWindow {
  double lowHz = 0;
  double highHz = 0;
};

// The steps of one fit that FitOptions::onStep counts.
constexpr int kFitSteps = 5;

struct FitOptions {
  std::optional<Fixture> fixture;             // empty: defaultFixture(sweep)
  double terminationOhm = kPiTerminationOhm;  // pi only
  bool magnitudeOnly = false;                 // fit |S21|, |S11| or |Z| only
  bool strays = false;                        // fit Cp and Rs as well
  std::optional<FrequencyWindow> window;      // empty: chosen around fs and fp
  // Called on the fitting thread with the number of steps done, 1 to
  // kFitSteps, as the fit passes each; a step may come again when the fit
  // starts over without the phase. May be empty.
  std::function<void(int)> onStep;
};

// The reported values, SI units. In FitResult::sigma each is its 1-sigma
// uncertainty, NaN for a value the fit held (C0 the magnitude cannot tell,
// and fp with it).
struct Parameters {
  double fsHz = 0;
  double fpHz = 0;
  double r1Ohm = 0;
  double l1H = 0;
  double c1F = 0;
  double c0F = 0;
  double q = 0;
};

struct FitResult {
  Fixture fixture = Fixture::Series;
  bool magnitudeOnly = false;  // only magnitudes fitted: asked for, or the phase was unusable
  Model model;                 // the fitted circuit in its fixture, for responseOf
  Parameters value;
  Parameters sigma;
  // The time on each point of the stepped sweep the fit modelled (model.dwellS)
  // and its 1 sigma; NaN when the fit read every point in its steady state.
  double dwellSigmaS = std::numeric_limits<double>::quiet_NaN();
  bool straysFitted = false;
  Strays strays;       // as fitted; zero unless straysFitted
  Strays straysSigma;  // 1 sigma of each, NaN where held
  // Root mean square of the difference between the measured quantity and the
  // model over the points used, linear: of the complex S-parameter (of |S|
  // when only magnitudes are fitted), relative to |Z| for an impedance.
  double rms = 0;
  std::size_t pointsUsed = 0;            // the window's points less those left out (a trail)
  FrequencyWindow window;                // the frequencies fitted
  std::vector<Warning> warnings;         // empty when all is well
  std::vector<ClassicEstimate> classic;  // bandwidth_3db, phase_45, fs_fp in this order
};

// Fits the crystal in its fixture to the sweep. Throws FitError when the
// sweep cannot give a fit (too few points, no resonance in the window, a
// window outside the sweep, a quantity the sweep does not hold).
FitResult fitSweep(const Sweep& sweep, const FitOptions& options = {});

// Runs job(0) ... job(count - 1) on up to `threads` threads (0: one per core),
// each index once; returns when all are done. The first exception a job
// throws is rethrown once every thread has stopped; jobs not yet started are
// then skipped.
void forEachInParallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t)>& job);

// One sweep's fit or, when it could not be fitted, why.
struct FitOutcome {
  std::optional<FitResult> result;
  std::string error;  // FitError's text when result is empty
};
// fitSweep of each sweep on up to `threads` threads; outcomes in the order of
// the sweeps.
std::vector<FitOutcome> fitSweeps(const std::vector<Sweep>& sweeps, const FitOptions& options,
                                  unsigned threads = 0);

}  // namespace xtalfit
