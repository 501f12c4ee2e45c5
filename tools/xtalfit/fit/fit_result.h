// What a fit reports: the values with the parts of their uncertainty, the
// residuals, the classic estimates and the warnings. Part of fit.h, which
// includes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "xtalfit/fit/classic_estimate.h"
#include "xtalfit/fit/fit_options.h"
#include "xtalfit/fit/model.h"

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
inline bool hasWarning(const std::vector<Warning>& warnings, std::string_view code) {
  return std::any_of(warnings.begin(), warnings.end(),
                     [&](const Warning& w) { return w.code == code; });
}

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

}  // namespace xtalfit
