// What a fit is asked to do: the fixture, the window, what it fits, and
// whom it tells of its steps. Part of fit.h, which includes it.
#pragma once

#include <functional>
#include <optional>

#include "xtalfit/fit/model.h"

namespace xtalfit {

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

}  // namespace xtalfit
