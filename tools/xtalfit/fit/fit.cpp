// The fit of a crystal's circuit to a sweep: the window, the seed from the
// classic estimates, the weighted Levenberg-Marquardt descent, C0 and the
// trail where the data cannot tell them, the uncertainties and the warnings.
#include "xtalfit/fit/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "crystal/pi.h"
#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/descent.h"
#include "xtalfit/fit/fit_checks.h"
#include "xtalfit/fit/fit_values.h"
#include "xtalfit/fit/fit_window.h"
#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/held_c0.h"
#include "xtalfit/fit/message_values.h"
#include "xtalfit/fit/stepped_fit.h"
#include "xtalfit/fit/stepped_sweep.h"
#include "xtalfit/fit/uncertainty.h"
#include "xtalfit/fit/unknowns.h"
#include "xtalfit/sweep/sweep_limits.h"

namespace xtalfit {

namespace {

using namespace detail;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using xtal::kTwoPi;
// The phase is unusable when the model misses it by this factor more than the
// magnitude (in the same units), and by more than this many radians.
constexpr double kPhaseMismatch = 5.0;
constexpr double kPhaseScatterRad = 0.035;
// Off resonance the crystal's admittance must lie within this many degrees of
// a capacitor's.
constexpr double kCapacitivePhaseDeg = 45.0;
constexpr double kPhaseCheckSigmas = 5.0;
// The steps of one fit in a window, of which onStep counts the last as
// kWindowSteps; the refits over nearby windows follow.
constexpr int kWindowSteps = 5;

// Point i (from 0) of the sweep: a frequency within the analysers' range,
// above the one before it, and a finite value within any measurement's.
void checkPoint(const Sweep& sweep, const std::vector<Complex>& measured, std::size_t i) {
  const double f = sweep.frequencyHz[i];
  if (!(f > 0) || !std::isfinite(f)) {
    throw FitError("point " + std::to_string(i + 1) + ": the frequency must be positive");
  }
  if (!(f <= kHighestFrequencyHz)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "point %zu: the frequency %.3g Hz is beyond any network analyser's", i + 1, f);
    throw FitError(text);
  }
  if (i > 0 && !(f > sweep.frequencyHz[i - 1])) {
    throw FitError("point " + std::to_string(i + 1) + ": the frequencies must rise");
  }
  if (!std::isfinite(measured[i].real()) || !std::isfinite(measured[i].imag())) {
    throw FitError("point " + std::to_string(i + 1) + ": the value is not a finite number");
  }
  // Far beyond any S-parameter or impedance measured, and where squares of
  // residuals overflow.
  if (!(std::abs(measured[i]) <= kLargestValue)) {
    char text[160];
    std::snprintf(text, sizeof text, "point %zu: the value %.3g is beyond any measurement", i + 1,
                  std::abs(measured[i]));
    throw FitError(text);
  }
}

void checkSweep(const Sweep& sweep, const std::vector<Complex>& measured) {
  const std::size_t n = sweep.size();
  if (n < kMinimumPoints) {
    throw FitError("too few points to fit: " + std::to_string(n) + ", at least " +
                   std::to_string(kMinimumPoints));
  }
  // The readers stop there; beyond it the fit's memory would follow the sweep
  // past any bound.
  if (n > kMostSweepPoints) throw FitError(tooManyPoints());
  if (!(sweep.z0Ohm > 0) || !std::isfinite(sweep.z0Ohm)) {
    throw FitError("the reference impedance must be a positive number of ohms");
  }
  for (std::size_t i = 0; i < n; ++i) checkPoint(sweep, measured, i);
}

// The refusal of a window whose best model is no crystal, and why.
FitError noCrystal(const WindowData& data, const std::string& why) {
  return FitError("no crystal fits the window " +
                  frequencyRangeText(data.frequencyHz.front(), data.frequencyHz.back()) + ": " +
                  why);
}

double firstFinite(std::initializer_list<double> values, double otherwise) {
  for (double v : values) {
    if (std::isfinite(v) && v > 0) return v;
  }
  return otherwise;
}

// R1 to start from, and the resistance in series with it that widens the
// peak (the fixture's loop where only magnitudes are fitted).
struct SeedR1 {
  double r1Ohm, loadOhm;
};

// R1 from the height of the peak; without phase in a shunt or reflection
// fixture from the depth of the dip in |S|, taking R1 below Z0.
SeedR1 seedR1(const WindowData& data, const ResonanceFeatures& r,
              const std::vector<ClassicEstimate>& classic) {
  double r1 = firstFinite({classic[0].r1Ohm, classic[2].r1Ohm}, kNaN);
  double load = data.magnitudeOnly ? loopResistance(data.frame) : 0.0;
  if (!std::isfinite(r1)) {
    const double z0 = data.frame.z0Ohm;
    if (data.frame.fixture == Fixture::Shunt) {
      r1 = r.peakValue > 1 ? z0 / (2.0 * (r.peakValue - 1.0)) : z0;
      load = z0 / 2;
    } else {
      const double s = std::clamp(1.0 - r.peakValue, 0.0, 0.999);
      r1 = z0 * (1.0 - s) / (1.0 + s);
      load = z0;
    }
  }
  return {std::max(r1, kLowestR1Ohm), load};
}

// Where a descent may start: from what the resonance's shape shows, and from
// each classic estimate that tells fs, R1 and C1. C0 from the fs/fp estimate
// where it has one.
std::vector<Model> seedModels(const WindowData& data, const ResonanceFeatures& r,
                              const std::vector<ClassicEstimate>& classic) {
  const ClassicEstimate& pair = classic[2];
  Model shape = data.frame;
  const double fs = r.peakHz;
  const double omega = kTwoPi * fs;
  const auto [r1, load] = seedR1(data, r, classic);
  const double bandwidth = r.bandwidthHz > 0 ? r.bandwidthHz : 1e-4 * fs;
  const double l1 = (fs / bandwidth) * (r1 + load) / omega;
  const double c1 = 1.0 / (omega * omega * l1);
  const double gap = r.dipIndex ? r.dipHz - r.peakHz : 0.0;
  const double c0 =
      plausibleC0(pair.c0F) ? pair.c0F : (gap > 0 ? c1 * fs / (2.0 * gap) : 200.0 * c1);
  shape.crystal = {r1, l1, c1, c0};
  shape.strays = {};

  std::vector<Model> seeds{shape};
  for (const ClassicEstimate& e : classic) {
    if (!(e.fsHz > 0 && e.r1Ohm > 0 && e.c1F > 0) || !std::isfinite(e.l1H)) continue;
    Model seed = shape;
    const double w = kTwoPi * e.fsHz;
    seed.crystal = {e.r1Ohm, 1.0 / (w * w * e.c1F), e.c1F, c0};
    seeds.push_back(seed);
  }
  return seeds;
}

bool phaseUnusable(const Scales& s) {
  return s.tangential > kPhaseMismatch * s.radial && s.tangential > kPhaseScatterRad;
}

// Away from its resonances a crystal is a capacitor: the admittance the
// fixture shows there, averaged so that the trace noise cancels, has a phase
// near +90 degrees. A phase far from that is the instrument's or the fixture's, not the
// crystal's. Empty when the phase passes, else why not.
std::optional<std::string> phaseProblem(const WindowData& data, const ResonanceFeatures& r) {
  // Half the fs-fp gap away from either, the motional arm is a reactance far
  // above R1 and adds to the capacitance; nearer, its resistance shows.
  if (!r.dipIndex) return std::nullopt;
  const double half = 0.5 * (r.dipHz - r.peakHz);
  Complex sum = 0.0;
  double squares = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < data.measured.size(); ++i) {
    const double f = data.frequencyHz[i];
    if (f > r.peakHz - half && f < r.dipHz + half) continue;
    const Complex y = inverse(impedanceFromResponse(data.frame, data.measured[i]));
    sum += y;
    squares += std::norm(y);
    ++count;
  }
  if (count < 5) return std::nullopt;
  // Where the noise hides the admittance's phase even in the mean, this
  // cannot tell; the fit's own check of the phase still can.
  const Complex mean = sum / static_cast<double>(count);
  const double spread = std::sqrt(std::max(squares / count - std::norm(mean), 0.0));
  if (std::abs(mean) < kPhaseCheckSigmas * spread / std::sqrt(static_cast<double>(count))) {
    return std::nullopt;
  }
  const double degrees = xtal::degreesFromRadians(std::arg(mean));
  if (std::fabs(degrees - 90.0) <= kCapacitivePhaseDeg) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text,
                "off resonance the crystal's admittance shows %.0f degrees, not a capacitor's 90",
                degrees);
  return std::string(text);
}

void stepDone(const FitOptions& options, int step) {
  if (options.onStep) options.onStep(step);
}

// How a fit was made, so that refits over nearby windows make it the same way.
struct Choices {
  bool magnitudeOnly = false;
  bool steppedSweep = true;  // try a stepped sweep on a trail
};

// One window's fit on its way: its points and what they show, then the
// descent.
struct WindowFit {
  WindowData data;
  ResonanceFeatures features;
  Roughness roughness;
  std::optional<Trail> trail;
  std::optional<Notch> notch;
  std::optional<UnknownsMap> map;
  Descended d;
  bool c0Held = false;
  double heldFpSigmaHz = 0;
};

// The window's points, what they show and the classic estimates; a trail's
// points left out.
WindowFit windowOf(const Sweep& sweep, const std::vector<Complex>& measured, const Model& frame,
                   const FitOptions& options, bool magnitudeOnly, FitResult& result) {
  const IndexRange range =
      chooseWindow(sweep, measured, frame, magnitudeOnly, options, result.warnings);
  WindowFit w;
  w.data = sliceOf(frame, magnitudeOnly, sweep, measured, range);
  w.features = findResonance(w.data);
  result.classic = classicEstimates(w.data, w.features);
  result.window = {w.data.frequencyHz.front(), w.data.frequencyHz.back()};
  w.roughness = roughnessOf(w.data);
  // A stepped sweep faster than the crystal leaves a trail, with phase or
  // without.
  w.trail = findTrail(w.data, w.features, w.roughness.radial);
  if (w.trail) {
    for (std::size_t i = w.trail->first; i <= w.trail->last; ++i) w.data.leftOut[i] = true;
  }
  w.notch = findNotch(w.data, w.features);
  return w;
}

// C0 held where the magnitude cannot tell it (at the notch, or an estimate),
// and the descent made again so.
void holdUntoldC0(WindowFit& w, const std::vector<Model>& seeds, const FitOptions& options,
                  FitResult& result) {
  const std::optional<HeldC0> held = untoldC0(*w.map, w.d, seeds.front(), result.classic, w.notch);
  if (!held) return;
  Unknowns start = w.d.solution.p;
  if (held->notch) {
    w.map->holdFp(held->notch->hz);
    w.heldFpSigmaHz = held->notch->sigmaHz;
  } else {
    start[kC0] = std::log(held->valueF / seeds.front().crystal.c0F);
  }
  w.d = descend(w.data, w.roughness, *w.map, start, options.strays, true);
  result.warnings.push_back(held->warning);
  w.c0Held = true;
}

// A trail is what a stepped sweep faster than the crystal leaves: modelled,
// its points tell the crystal too. When the model does not explain them,
// they stay out.
void settleTrail(WindowFit& w, const Choices& choices, const FitOptions& options,
                 FitResult& result) {
  if (!w.trail) return;
  if (!sweptThroughPorts(w.data.frame.fixture) || !choices.steppedSweep) {
    result.warnings.push_back(trailWarning(w.data, w.features, *w.trail, nullptr));
    return;
  }
  SteppedFit stepped = fitSteppedSweep(w.data, w.roughness, *w.map, w.d, w.c0Held, options.strays,
                                       w.features, *w.trail);
  if (!stepped.explains) {
    result.warnings.push_back(trailWarning(w.data, w.features, *w.trail, &stepped));
    return;
  }
  std::fill(w.data.leftOut.begin(), w.data.leftOut.end(), false);
  w.map = std::move(stepped.map);
  w.d = std::move(stepped.d);
  result.warnings.push_back(
      trailModelledWarning(w.features, w.map->modelOf(w.d.solution.p).dwellS,
                           std::sqrt(std::max(w.d.covariance(kDwell, kDwell), 0.0))));
}

// The values, residuals and checks of the finished descent.
void finish(const WindowFit& w, const FitOptions& options, FitResult& result) {
  reportValues(*w.map, w.d, options.strays, w.heldFpSigmaHz, result);
  // A descent lost on data with no resonance can end where C1 / C0 is too
  // small for fp to differ from fs in a double: that is no crystal at all.
  if (!(result.value.fpHz > result.value.fsHz) || !std::isfinite(result.value.fpHz)) {
    throw noCrystal(w.data, "the best model has no parallel resonance above its series one");
  }
  const std::vector<Complex> model = responsesOf(*w.map, w.d.solution.p, w.data.frequencyHz);
  reportResiduals(w.data, model, result);
  if (!std::isfinite(result.rms) || !std::isfinite(result.rmsFitted)) {
    throw noCrystal(w.data, "the best model's residuals are not finite numbers");
  }
  result.notchHz = w.notch ? w.notch->hz : kNaN;
  result.notchSigmaHz = w.notch ? w.notch->sigmaHz : kNaN;
  for (Warning& warning : checkFit({w.data, w.d, w.roughness, model, w.features, result})) {
    result.warnings.push_back(std::move(warning));
  }
}

// One fit of one window of the sweep, with phase or without. Empty, with the
// reason, when the phase turns out unusable.
std::optional<FitResult> fitWindow(const Sweep& sweep, const std::vector<Complex>& measured,
                                   const Model& frame, const FitOptions& options,
                                   const Choices& choices, std::string& phaseReason) {
  FitResult result;
  result.fixture = frame.fixture;
  result.magnitudeOnly = choices.magnitudeOnly;
  WindowFit w = windowOf(sweep, measured, frame, options, choices.magnitudeOnly, result);
  stepDone(options, 1);
  if (!choices.magnitudeOnly) {
    if (auto problem = phaseProblem(w.data, w.features)) {
      phaseReason = *problem;
      return std::nullopt;
    }
  }
  stepDone(options, 2);
  const std::vector<Model> seeds = seedModels(w.data, w.features, result.classic);
  w.map.emplace(seeds.front());
  w.d = descendFromBest(w.data, w.roughness, *w.map, seeds, options.strays);
  if (!choices.magnitudeOnly && phaseUnusable(w.d.noise.scale)) {
    char text[80];
    std::snprintf(text, sizeof text, "the model misses it by %.1f degrees",
                  xtal::degreesFromRadians(w.d.noise.scale.tangential));
    phaseReason = text;
    return std::nullopt;
  }
  stepDone(options, 3);
  if (choices.magnitudeOnly) holdUntoldC0(w, seeds, options, result);
  settleTrail(w, choices, options, result);
  stepDone(options, 4);
  finish(w, options, result);
  stepDone(options, kWindowSteps);
  return result;
}

// Whether the fit itself shows that the model does not hold: residuals far
// above the data's scatter, points it had to leave out, residuals that do
// not follow the noise model.
bool modelMisses(const FitResult& r) {
  for (const char* code : {"poor_fit", "trail_left_out", "noise_model"}) {
    if (hasWarning(r.warnings, code)) return true;
  }
  return false;
}

// The uncertainty of each value: the noise's sigma and, where the model
// misses, what refits over nearby windows made the same way change.
void addUncertainty(const Sweep& sweep, const std::vector<Complex>& measured, const Model& frame,
                    const FitOptions& options, FitResult& result) {
  const Parameters notMeasured{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  result.systematic = notMeasured;
  if (options.systematic && modelMisses(result)) {
    const Parameters& v = result.value;
    const double top = v.fpHz < result.window.highHz ? v.fpHz : v.fsHz;
    const Choices choices{result.magnitudeOnly, result.model.dwellS > 0};
    FitOptions refit = options;
    refit.onStep = nullptr;
    std::vector<Parameters> refits;
    int step = kWindowSteps;
    for (const FrequencyWindow& nearby : nearbyWindows(result.window, v.fsHz, top)) {
      refit.window = nearby;
      std::string reason;
      try {
        if (auto r = fitWindow(sweep, measured, frame, refit, choices, reason)) {
          refits.push_back(r->value);
        }
      } catch (const FitError&) {
        // A window that holds no crystal tells nothing of the model's error.
      }
      stepDone(options, ++step);
    }
    result.systematic = systematicOf(v, refits);
  }
  result.uncertainty = combined(result.sigma, result.systematic);
}

// The fixture the crystal was measured in, as the sweep and the options tell.
Model frameOf(const Sweep& sweep, const FitOptions& options, Fixture fixture) {
  if (fixture == Fixture::Pi &&
      (!(options.terminationOhm > 0) || !std::isfinite(options.terminationOhm))) {
    throw FitError("the termination must be a positive number of ohms");
  }
  Model frame;
  frame.fixture = fixture;
  frame.z0Ohm = sweep.z0Ohm;
  frame.terminationOhm = options.terminationOhm;
  return frame;
}

// The fit with the phase, unless magnitudeOnly; without it, asked for or
// because the phase fits no crystal (scattered, or turned by a fixture the
// calibration left in): the magnitude alone may still tell.
FitResult fitWithPhaseOrWithout(const Sweep& sweep, const std::vector<Complex>& measured,
                                const Model& frame, const FitOptions& options, bool magnitudeOnly) {
  std::string reason;
  if (!magnitudeOnly) {
    try {
      if (std::optional<FitResult> result =
              fitWindow(sweep, measured, frame, options, {false, true}, reason)) {
        return *result;
      }
    } catch (const FitError& e) {
      reason = e.what();
    }
  }
  std::optional<FitResult> result =
      fitWindow(sweep, measured, frame, options, {true, true}, reason);
  if (!magnitudeOnly) {
    const char* quantity = measuredName(frame.fixture);
    result->warnings.insert(
        result->warnings.begin(),
        Warning{"phase_unusable", std::string("the phase of ") + quantity + " is not usable (" +
                                      reason + "): |" + quantity + "| alone fitted"});
  }
  return *result;
}

}  // namespace

FitResult fitSweep(const Sweep& sweep, const FitOptions& options) {
  const Fixture fixture = options.fixture ? *options.fixture : defaultFixture(sweep);
  const std::vector<Complex> measured = measuredQuantity(sweep, fixture);
  checkSweep(sweep, measured);
  const Model frame = frameOf(sweep, options, fixture);
  // A scalar analyser measured no phase: its sweep is fitted by |S21| as it is.
  const bool magnitudeOnly = options.magnitudeOnly || sweep.kind == Sweep::Kind::Scalar;
  FitResult result = fitWithPhaseOrWithout(sweep, measured, frame, options, magnitudeOnly);
  addUncertainty(sweep, measured, frame, options, result);
  stepDone(options, kFitSteps);
  return result;
}

}  // namespace xtalfit
