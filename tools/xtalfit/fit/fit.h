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

// The steps of one fit that FitOptions::onStep counts: those in its window
// and the refits over nearby windows that measure the systematic part.
constexpr int kFitSteps = 13;

struct FitOptions {
  std::optional<Fixture> fixture;             // empty: defaultFixture(sweep)
  double terminationOhm = kPiTerminationOhm;  // pi only
  bool magnitudeOnly = false;                 // fit |S21|, |S11| or |Z| only
  bool strays = false;                        // fit Cp and Rs as well
  std::optional<FrequencyWindow> window;      // empty: chosen around fs and fp
  // Where the fit shows that its model does not hold, refit over nearby
  // windows to measure the systematic part of the uncertainty; false: the
  // noise's sigma alone.
  bool systematic = true;
  // Called on the fitting thread with the number of steps done, 1 to
  // kFitSteps, as the fit passes each; a step may come again when the fit
  // starts over without the phase. May be empty.
  std::function<void(int)> onStep;
};

// The reported values, SI units; in FitResult::sigma, systematic and
// uncertainty, the parts of each value's uncertainty.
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
  // The 1 sigma the noise of the points fitted leaves each value; NaN for a
  // value the fit held (C0 at an estimate, and fp with it) or that ended on a
  // bound, and for what is made from it.
  Parameters sigma;
  // What the model's error adds, measured where the fit shows that the model
  // does not hold (a poor fit, points left out, residuals that do not follow
  // the noise model): the largest change of each value among refits over
  // the windows a user might pick instead, each side of the window reaching
  // 30 % less or further beyond the resonance. NaN where not measured.
  Parameters systematic;
  // sqrt(sigma^2 + systematic^2): sigma alone where systematic is NaN, NaN
  // where sigma is.
  Parameters uncertainty;
  // The notch of the response near fp as measured, and how closely the points
  // place it; NaN when the window shows none. Where the magnitude cannot tell
  // C0, fp is held on it.
  double notchHz = std::numeric_limits<double>::quiet_NaN();
  double notchSigmaHz = std::numeric_limits<double>::quiet_NaN();
  // The time on each point of the stepped sweep the fit modelled (model.dwellS)
  // and its 1 sigma; NaN when the fit read every point in its steady state.
  double dwellSigmaS = std::numeric_limits<double>::quiet_NaN();
  bool straysFitted = false;
  Strays strays;       // as fitted; zero unless straysFitted
  Strays straysSigma;  // 1 sigma of each, NaN where held
  // Root mean square of the difference between the measured quantity and the
  // model, linear: of the complex S-parameter (of |S| when only magnitudes
  // are fitted), relative to |Z| for an impedance; over every point of the
  // window, and over the points fitted.
  double rms = 0;
  double rmsFitted = 0;
  std::size_t pointsInWindow = 0;
  std::size_t pointsUsed = 0;            // the window's points less those left out (a trail)
  std::vector<FrequencyWindow> leftOut;  // the spans of the window's points left out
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
