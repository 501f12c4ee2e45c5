// The fit of a crystal's circuit to a sweep: the window, the seed from the
// classic estimates, the weighted Levenberg-Marquardt descent, the
// uncertainties and the warnings.
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "classic.h"
#include "crystal/pi.h"
#include "descent.h"
#include "fit_checks.h"
#include "fixture_response.h"
#include "frequency_text.h"
#include "stepped_sweep.h"
#include "unknowns.h"

namespace xtalfit {

namespace {

using namespace detail;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using xtal::kPi;
using xtal::kTwoPi;
constexpr std::size_t kMinimumPoints = 10;
// The largest magnitude a point may have: |S| or |Z| in ohms; and the
// highest frequency, ten times that of the fastest analysers.
constexpr double kLargestMeasured = 1e30;
constexpr double kHighestFrequencyHz = 1e13;

// The automatic window reaches beyond fs and fp by the larger of their gap
// and this many -3 dB widths of the resonance.
constexpr double kWindowBandwidths = 20.0;
// Without phase, C0 known no better than this (as the spread of ln C0) is
// held.
constexpr double kUntoldC0 = 0.25;
// The phase is unusable when the model misses it by this factor more than the
// magnitude (in the same units), and by more than this many radians.
constexpr double kPhaseMismatch = 5.0;
constexpr double kPhaseScatterRad = 0.035;
// Off resonance the crystal's admittance must lie within this many degrees of
// a capacitor's.
constexpr double kCapacitivePhaseDeg = 45.0;
constexpr double kPhaseCheckSigmas = 5.0;
// Times per point scanned for a stepped sweep's start, in units of the time
// per point at which the sweep crosses the resonance's width as fast as it
// rings down: this many from the first to the last, logarithmically.
constexpr double kShortestDwellTried = 0.1, kLongestDwellTried = 30.0;
constexpr int kDwellsTried = 16;
// A stepped sweep explains a trail when it leaves its points no more than this
// many times the residuals elsewhere, fits the rest no worse than this factor
// over the steady state's fit without the trail, and tells its time per point
// to this fraction.
constexpr double kTrailExplained = 2.0;
constexpr double kRestKept = 1.5;
constexpr double kDwellTold = 0.25;

struct IndexRange {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
  std::size_t size() const { return last - first + 1; }
};

void checkSweep(const Sweep& sweep, const std::vector<Complex>& measured) {
  const std::size_t n = sweep.size();
  if (n < kMinimumPoints) {
    throw FitError("too few points to fit: " + std::to_string(n) + ", at least " +
                   std::to_string(kMinimumPoints));
  }
  if (!(sweep.z0Ohm > 0) || !std::isfinite(sweep.z0Ohm)) {
    throw FitError("the reference impedance must be a positive number of ohms");
  }
  for (std::size_t i = 0; i < n; ++i) {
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
    // Far beyond any S-parameter or impedance measured, and where squares
    // of residuals overflow.
    if (!(std::abs(measured[i]) <= kLargestMeasured)) {
      char text[160];
      std::snprintf(text, sizeof text, "point %zu: the value %.3g is beyond any measurement", i + 1,
                    std::abs(measured[i]));
      throw FitError(text);
    }
  }
}

IndexRange rangeOf(const std::vector<double>& f, double lowHz, double highHz) {
  const auto first = std::lower_bound(f.begin(), f.end(), lowHz);
  const auto end = std::upper_bound(f.begin(), f.end(), highHz);
  if (first >= end) return {1, 0};
  return {static_cast<std::size_t>(first - f.begin()),
          static_cast<std::size_t>(end - f.begin()) - 1};
}

WindowData sliceOf(const Model& frame, bool magnitudeOnly, const Sweep& sweep,
                   const std::vector<Complex>& measured, IndexRange range) {
  WindowData data;
  data.frame = frame;
  data.magnitudeOnly = magnitudeOnly;
  data.frequencyHz.assign(sweep.frequencyHz.begin() + range.first,
                          sweep.frequencyHz.begin() + range.last + 1);
  data.measured.assign(measured.begin() + range.first, measured.begin() + range.last + 1);
  data.leftOut.assign(data.measured.size(), false);
  return data;
}

Warning clippedWarning(double wantedLow, double wantedHigh, const Sweep& sweep) {
  return {"window_clipped",
          "window clipped by the data: " + frequencyRangeText(wantedLow, wantedHigh) +
              " wanted, the sweep holds " +
              frequencyRangeText(sweep.frequencyHz.front(), sweep.frequencyHz.back())};
}

// The refusal of a window whose best model is no crystal, and why.
FitError noCrystal(const WindowData& data, const std::string& why) {
  return FitError("no crystal fits the window " +
                  frequencyRangeText(data.frequencyHz.front(), data.frequencyHz.back()) + ": " +
                  why);
}

// The points to fit: the user's window, or the resonance pair with room on
// either side.
IndexRange chooseWindow(const Sweep& sweep, const std::vector<Complex>& measured,
                        const Model& frame, bool magnitudeOnly, const FitOptions& options,
                        std::vector<Warning>& warnings) {
  const std::vector<double>& f = sweep.frequencyHz;
  const IndexRange all{0, f.size() - 1};
  if (options.window) {
    const FrequencyWindow w = *options.window;
    if (!(w.lowHz < w.highHz) || !std::isfinite(w.lowHz) || !std::isfinite(w.highHz)) {
      throw FitError("the window must run from a lower to a higher frequency");
    }
    const IndexRange range = rangeOf(f, w.lowHz, w.highHz);
    if (range.first > range.last || range.size() < kMinimumPoints) {
      throw FitError("the window " + frequencyRangeText(w.lowHz, w.highHz) + " holds " +
                     std::to_string(range.first > range.last ? 0 : range.size()) +
                     " points of the sweep (" + frequencyRangeText(f.front(), f.back()) +
                     "), at least " + std::to_string(kMinimumPoints));
    }
    if (w.lowHz < f.front() || w.highHz > f.back()) {
      warnings.push_back(clippedWarning(w.lowHz, w.highHz, sweep));
    }
    return range;
  }

  const ResonanceFeatures r = findResonance(sliceOf(frame, magnitudeOnly, sweep, measured, all));
  if (!std::isfinite(r.bandwidthHz)) return all;
  const double gap = r.dipIndex ? r.dipHz - r.peakHz : 0.0;
  const double reach = std::max(gap, kWindowBandwidths * r.bandwidthHz);
  const double top = r.dipIndex ? r.dipHz : r.peakHz;
  const double low = r.peakHz - reach, high = top + reach;
  if (low < f.front() || high > f.back()) warnings.push_back(clippedWarning(low, high, sweep));
  const IndexRange range = rangeOf(f, low, high);
  return range.size() >= kMinimumPoints ? range : all;
}

double firstFinite(std::initializer_list<double> values, double otherwise) {
  for (double v : values) {
    if (std::isfinite(v) && v > 0) return v;
  }
  return otherwise;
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

  // R1 from the height of the peak; without phase in a shunt or reflection
  // fixture from the depth of the dip in |S|, taking R1 below Z0.
  double r1 = firstFinite({classic[0].r1Ohm, pair.r1Ohm}, kNaN);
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
  r1 = std::max(r1, kLowestR1Ohm);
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

void reportValues(const UnknownsMap& map, const Descended& d, bool strays, FitResult& result) {
  const Unknowns& p = d.solution.p;
  const Model model = map.modelOf(p);
  const Crystal& c = model.crystal;
  result.model = model;
  Parameters& v = result.value;
  v.fsHz = seriesResonanceHz(c);
  v.fpHz = parallelResonanceHz(c);
  v.r1Ohm = c.r1Ohm;
  v.l1H = c.l1H;
  v.c1F = c.c1F;
  v.c0F = c.c0F;
  v.q = qualityFactor(c);

  const double dFs = 1e-6 * map.fsReferenceHz();  // d fs / d unknown
  const double ratio = c.c1F / c.c0F;
  const double fpShare = 0.5 * ratio / (1.0 + ratio);
  auto along = [&](std::initializer_list<std::pair<Unknown, double>> terms) {
    Unknowns g = Unknowns::Zero();
    for (const auto& [k, value] : terms) g[k] = value;
    return sigmaAlong(d.covariance, g);
  };
  Parameters& s = result.sigma;
  s.fsHz = along({{kFs, dFs}});
  s.fpHz = along({{kFs, v.fpHz / v.fsHz * dFs}, {kC1, v.fpHz * fpShare}, {kC0, -v.fpHz * fpShare}});
  s.r1Ohm = along({{kR1, v.r1Ohm}});
  s.l1H = along({{kFs, -2.0 * v.l1H / v.fsHz * dFs}, {kC1, -v.l1H}});
  s.c1F = along({{kC1, v.c1F}});
  s.c0F = along({{kC0, v.c0F}});
  if (!d.free[kC0]) {
    // Held, not fitted: nothing tells how far off it is, nor fp.
    s.c0F = kNaN;
    s.fpHz = kNaN;
  }
  s.q = along({{kFs, -v.q / v.fsHz * dFs}, {kR1, -v.q}, {kC1, -v.q}});
  // An unknown on its bound is where the descent stopped, not a value the
  // data tells: neither is anything made from it (the checks say which).
  if (d.solution.atBound[kFs]) s.fsHz = s.fpHz = s.l1H = s.q = kNaN;
  if (d.solution.atBound[kR1]) s.r1Ohm = s.q = kNaN;
  if (d.solution.atBound[kC1]) s.c1F = s.l1H = s.fpHz = s.q = kNaN;
  if (map.stepped()) result.dwellSigmaS = along({{kDwell, model.dwellS}});

  result.straysFitted = strays;
  if (strays) {
    result.strays = model.strays;
    result.straysSigma.rsOhm = d.free[kRs] ? along({{kRs, 1.0}}) : kNaN;
    result.straysSigma.cpF = d.free[kCp] ? along({{kCp, 1e-12}}) : kNaN;
  } else {
    result.model.strays = {};
  }
}

double rmsOf(const WindowData& data, const std::vector<Complex>& model) {
  double sum = 0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (data.leftOut[i]) continue;
    ++used;
    const Complex m = data.measured[i];
    double e;
    if (data.magnitudeOnly) {
      e = std::abs(model[i]) - std::abs(m);
    } else {
      e = std::abs(model[i] - m);
    }
    if (data.frame.fixture == Fixture::Impedance) e /= std::abs(m);
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(used));
}

struct HeldC0 {
  double valueF;
  Warning warning;
};

// Without phase C0 rests on the level off resonance and the place of the dip
// at fp, which a fixture's loss or a disturbed sweep can leave saying
// little. When the fit cannot tell it (implausible, on a bound, or known to
// no better than kUntoldC0), C0 is held at the classic estimate instead.
std::optional<HeldC0> untoldC0(const UnknownsMap& map, const Descended& d, const Model& seed,
                               const std::vector<ClassicEstimate>& classic) {
  const double c0 = map.modelOf(d.solution.p).crystal.c0F;
  const double spread = std::sqrt(std::max(d.covariance(kC0, kC0), 0.0));  // of ln C0
  if (plausibleC0(c0) && !d.solution.atBound[kC0] && spread <= kUntoldC0) return std::nullopt;
  const double pair = classic[2].c0F;
  const bool fromPair = plausibleC0(pair);
  const double held =
      fromPair ? pair
               : std::clamp(seed.crystal.c0F, plausibleC0Range().low, plausibleC0Range().high);
  std::string fitted = siText(c0, "F", 3);
  if (!d.solution.atBound[kC0]) fitted += " +- " + percentText(spread);
  return HeldC0{held,
                {"c0_held", "C0 cannot be told from the magnitude alone (the fit gives " + fitted +
                                "): held at " + siText(held, "F", 3) +
                                (fromPair ? ", the fs/fp estimate"
                                          : ", an estimate from the response's shape")}};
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

// The ring-down time of the resonance the -3 dB width shows.
double ringDownS(const ResonanceFeatures& features) { return 1.0 / (kPi * features.bandwidthHz); }

const char* trailSide(const ResonanceFeatures& features, const Trail& trail) {
  return trail.first > features.peakIndex ? "above" : "below";
}

// What a stepped sweep made of a trail: the fit with the time per point and
// whether it explains the trail, or why not.
struct SteppedFit {
  std::optional<UnknownsMap> map;
  Descended d;
  bool explains = false;
  std::string whyNot;
};

// RMS of the residuals, in the measured quantity's units as the reported RMS,
// over the points of the trail and over the others the data uses.
std::pair<double, double> residualsInAndOut(const WindowData& data, const UnknownsMap& map,
                                            const Unknowns& p, const Trail& trail) {
  const std::vector<Complex> model = responsesOf(map, p, data.frequencyHz);
  double in = 0, out = 0;
  std::size_t inCount = 0, outCount = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const bool inTrail = i >= trail.first && i <= trail.last;
    if (data.leftOut[i] && !inTrail) continue;
    const double e = data.magnitudeOnly ? std::abs(model[i]) - std::abs(data.measured[i])
                                        : std::abs(model[i] - data.measured[i]);
    (inTrail ? in : out) += e * e;
    ++(inTrail ? inCount : outCount);
  }
  return {std::sqrt(in / static_cast<double>(std::max<std::size_t>(inCount, 1))),
          std::sqrt(out / static_cast<double>(std::max<std::size_t>(outCount, 1)))};
}

// Fits the whole window, the trail with it, as the analyser's stepped sweep
// reads the crystal, from the steady state's fit without the trail and from
// several times per point; keeps the one that ends lowest, and says whether it
// explains the trail: its time per point told, no value on a bound, the
// trail's residuals like the rest's, and the rest fitted about as well as
// without the trail.
SteppedFit fitSteppedSweep(const WindowData& trailOut, const Roughness& roughness,
                           const UnknownsMap& steadyMap, const Descended& steady, bool holdC0,
                           bool strays, const ResonanceFeatures& features, const Trail& trail) {
  WindowData data = trailOut;
  std::fill(data.leftOut.begin(), data.leftOut.end(), false);
  const std::vector<double>& f = data.frequencyHz;
  const double step = (f.back() - f.front()) / static_cast<double>(f.size() - 1);
  // The sweep crosses the width in the ring-down time at this time per point.
  const double critical = step * ringDownS(features) / features.bandwidthHz;
  // The start: the steady state's crystal at the time per point that fits the
  // whole window best, found on a scan (the cost is far from quadratic in it:
  // the ringing's beats move with it), then one descent of all.
  Model start = steadyMap.modelOf(steady.solution.p);
  const NoiseModel noise = initialNoise(data, roughness);
  double lowestCost = HUGE_VAL;
  double dwellStart = critical;
  for (int i = 0; i < kDwellsTried; ++i) {
    start.dwellS = critical * kShortestDwellTried *
                   std::pow(kLongestDwellTried / kShortestDwellTried,
                            static_cast<double>(i) / (kDwellsTried - 1));
    const UnknownsMap map(start);
    const double cost = WeightedResiduals(data, map, noise).cost(map.unknownsOf(start));
    if (cost < lowestCost) {
      lowestCost = cost;
      dwellStart = start.dwellS;
    }
  }
  start.dwellS = dwellStart;
  SteppedFit best;
  best.map.emplace(start);
  best.d = descend(data, roughness, *best.map, best.map->unknownsOf(start), strays, holdC0);
  const Descended& d = best.d;
  const double dwellS = best.map->modelOf(d.solution.p).dwellS;
  const auto [in, out] = residualsInAndOut(data, *best.map, d.solution.p, trail);
  const double steadyOut = residualsInAndOut(trailOut, steadyMap, steady.solution.p, trail).second;
  const double dwellSpread = std::sqrt(std::max(d.covariance(kDwell, kDwell), 0.0));
  char text[200];
  const char* onBound = d.solution.atBound[kFs]   ? "fs"
                        : d.solution.atBound[kR1] ? "R1"
                        : d.solution.atBound[kC1] ? "C1"
                                                  : nullptr;
  if (d.solution.atBound[kDwell]) {
    std::snprintf(text, sizeof text, "its best time per point is %s, the steady state's",
                  dwellS > critical ? "the longest" : "the shortest");
  } else if (onBound) {
    std::snprintf(text, sizeof text, "its best fit, %s on each point, puts %s on its bound",
                  durationText(dwellS).c_str(), onBound);
  } else if (!(dwellSpread <= kDwellTold)) {  // a spread that is no number tells nothing
    std::snprintf(text, sizeof text, "it does not tell the time per point (%s +- %s)",
                  durationText(dwellS).c_str(), percentText(dwellSpread).c_str());
  } else if (in > kTrailExplained * out) {
    std::snprintf(text, sizeof text,
                  "its best fit, %s on each point, leaves the trail %.1f times the residuals "
                  "elsewhere",
                  durationText(dwellS).c_str(), in / std::max(out, 1e-300));
  } else if (out > kRestKept * steadyOut) {
    std::snprintf(text, sizeof text,
                  "its best fit, %s on each point, fits the rest %.1f times worse than the "
                  "steady state without the trail",
                  durationText(dwellS).c_str(), out / std::max(steadyOut, 1e-300));
  } else {
    best.explains = true;
  }
  if (!best.explains) best.whyNot = text;
  return best;
}

Warning trailModelledWarning(const ResonanceFeatures& features, double dwellS, double dwellSpread) {
  char text[320];
  std::snprintf(text, sizeof text,
                "the sweep was faster than the crystal's ring-down (%s): the fit models the "
                "analyser's stepped sweep, %s on each point (+- %s), and reports the "
                "crystal's steady state",
                durationText(ringDownS(features)).c_str(), durationText(dwellS).c_str(),
                percentText(dwellSpread).c_str());
  return {"stepped_sweep", text};
}

Warning trailWarning(const WindowData& data, const ResonanceFeatures& features, const Trail& trail,
                     const SteppedFit* stepped) {
  const std::string why =
      stepped ? "a stepped sweep faster than the crystal's ring-down (" +
                    durationText(ringDownS(features)) + ") does not explain it: " + stepped->whyNot
              : "the sweep may have been faster than the crystal's ring-down (" +
                    durationText(ringDownS(features)) + ")";
  char text[560];
  std::snprintf(text, sizeof text,
                "the response %s fs trails, and %s; the %zu points from %s to %s were left out "
                "of the fit and its RMS",
                trailSide(features, trail), why.c_str(), trail.last - trail.first + 1,
                frequencyText(data.frequencyHz[trail.first]).c_str(),
                frequencyText(data.frequencyHz[trail.last]).c_str());
  return {"trail_left_out", text};
}

void stepDone(const FitOptions& options, int step) {
  if (options.onStep) options.onStep(step);
}

// One fit of the sweep, with phase or without. Empty, with the reason, when
// the phase turns out unusable.
std::optional<FitResult> fitWith(const Sweep& sweep, const std::vector<Complex>& measured,
                                 const Model& frame, const FitOptions& options, bool magnitudeOnly,
                                 std::string& phaseReason) {
  FitResult result;
  result.fixture = frame.fixture;
  result.magnitudeOnly = magnitudeOnly;
  const IndexRange range =
      chooseWindow(sweep, measured, frame, magnitudeOnly, options, result.warnings);
  WindowData data = sliceOf(frame, magnitudeOnly, sweep, measured, range);
  const ResonanceFeatures features = findResonance(data);
  stepDone(options, 1);
  if (!magnitudeOnly) {
    if (auto problem = phaseProblem(data, features)) {
      phaseReason = *problem;
      return std::nullopt;
    }
  }
  result.classic = classicEstimates(data, features);
  result.window = {data.frequencyHz.front(), data.frequencyHz.back()};
  const Roughness roughness = roughnessOf(data);
  // A stepped sweep faster than the crystal leaves a trail, with phase or
  // without.
  const std::optional<Trail> trail = findTrail(data, features, roughness.radial);
  if (trail) {
    for (std::size_t i = trail->first; i <= trail->last; ++i) data.leftOut[i] = true;
  }
  stepDone(options, 2);

  const std::vector<Model> seeds = seedModels(data, features, result.classic);
  std::optional<UnknownsMap> map(seeds.front());
  Descended d = descendFromBest(data, roughness, *map, seeds, options.strays);
  if (!magnitudeOnly && phaseUnusable(d.noise.scale)) {
    char text[80];
    std::snprintf(text, sizeof text, "the model misses it by %.1f degrees",
                  xtal::degreesFromRadians(d.noise.scale.tangential));
    phaseReason = text;
    return std::nullopt;
  }
  stepDone(options, 3);
  bool c0Held = false;
  if (magnitudeOnly) {
    if (auto held = untoldC0(*map, d, seeds.front(), result.classic)) {
      Unknowns start = d.solution.p;
      start[kC0] = std::log(held->valueF / seeds.front().crystal.c0F);
      d = descend(data, roughness, *map, start, options.strays, true);
      result.warnings.push_back(held->warning);
      c0Held = true;
    }
  }
  // A trail is what a stepped sweep faster than the crystal leaves: modelled,
  // its points tell the crystal too. When the model does not explain them,
  // they stay out.
  if (trail && sweptThroughPorts(frame.fixture)) {
    SteppedFit stepped =
        fitSteppedSweep(data, roughness, *map, d, c0Held, options.strays, features, *trail);
    if (stepped.explains) {
      std::fill(data.leftOut.begin(), data.leftOut.end(), false);
      map = std::move(stepped.map);
      d = std::move(stepped.d);
      result.warnings.push_back(
          trailModelledWarning(features, map->modelOf(d.solution.p).dwellS,
                               std::sqrt(std::max(d.covariance(kDwell, kDwell), 0.0))));
    } else {
      result.warnings.push_back(trailWarning(data, features, *trail, &stepped));
    }
  } else if (trail) {
    result.warnings.push_back(trailWarning(data, features, *trail, nullptr));
  }
  stepDone(options, 4);
  result.pointsUsed =
      static_cast<std::size_t>(std::count(data.leftOut.begin(), data.leftOut.end(), false));
  reportValues(*map, d, options.strays, result);
  // A descent lost on data with no resonance can end where C1 / C0 is too
  // small for fp to differ from fs in a double: that is no crystal at all.
  if (!(result.value.fpHz > result.value.fsHz) || !std::isfinite(result.value.fpHz)) {
    throw noCrystal(data, "the best model has no parallel resonance above its series one");
  }
  const std::vector<Complex> model = responsesOf(*map, d.solution.p, data.frequencyHz);
  result.rms = rmsOf(data, model);
  if (!std::isfinite(result.rms)) {
    throw noCrystal(data, "the best model's residuals are not finite numbers");
  }
  for (Warning& warning : checkFit({data, d, model, features, result})) {
    result.warnings.push_back(std::move(warning));
  }
  stepDone(options, 5);
  return result;
}

}  // namespace

bool hasWarning(const std::vector<Warning>& warnings, std::string_view code) {
  return std::any_of(warnings.begin(), warnings.end(),
                     [&](const Warning& w) { return w.code == code; });
}

FitResult fitSweep(const Sweep& sweep, const FitOptions& options) {
  const Fixture fixture = options.fixture ? *options.fixture : defaultFixture(sweep);
  const std::vector<Complex> measured = measuredQuantity(sweep, fixture);
  checkSweep(sweep, measured);
  if (fixture == Fixture::Pi &&
      (!(options.terminationOhm > 0) || !std::isfinite(options.terminationOhm))) {
    throw FitError("the termination must be a positive number of ohms");
  }
  Model frame;
  frame.fixture = fixture;
  frame.z0Ohm = sweep.z0Ohm;
  frame.terminationOhm = options.terminationOhm;

  // A scalar analyser measured no phase: its sweep is fitted by |S21| as it is.
  const bool magnitudeOnly = options.magnitudeOnly || sweep.kind == Sweep::Kind::Scalar;
  std::string reason;
  if (!magnitudeOnly) {
    try {
      if (auto withPhase = fitWith(sweep, measured, frame, options, false, reason)) {
        return *withPhase;
      }
    } catch (const FitError& e) {
      reason = e.what();
    }
  }
  // Without phase, asked for or because the phase fits no crystal (scattered,
  // or turned by a fixture the calibration left in): the magnitude alone may
  // still tell.
  FitResult result = *fitWith(sweep, measured, frame, options, true, reason);
  if (!magnitudeOnly) {
    const char* quantity = measuredName(fixture);
    result.warnings.insert(
        result.warnings.begin(),
        Warning{"phase_unusable", std::string("the phase of ") + quantity + " is not usable (" +
                                      reason + "): |" + quantity + "| alone fitted"});
  }
  return result;
}

}  // namespace xtalfit
