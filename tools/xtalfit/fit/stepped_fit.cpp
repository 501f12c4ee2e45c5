#include "xtalfit/fit/stepped_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "crystal/pi.h"
#include "xtalfit/fit/message_values.h"

namespace xtalfit::detail {

namespace {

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

// The ring-down time of the resonance the -3 dB width shows.
double ringDownS(const ResonanceFeatures& features) {
  return 1.0 / (xtal::kPi * features.bandwidthHz);
}

const char* trailSide(const ResonanceFeatures& features, const Trail& trail) {
  return trail.first > features.peakIndex ? "above" : "below";
}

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

// The time per point that fits the whole window best from the steady
// state's crystal (start), found on a scan: the cost is far from quadratic in
// it, the ringing's beats move with it. critical: the time per point at which
// the sweep crosses the width in the ring-down time.
double bestDwellOnScan(const WindowData& data, const Roughness& roughness,
                       const UnknownsMap& steadyMap, Model start, double critical) {
  // The scan's weights go before the descent makes its own.
  const NoiseModel noise = initialNoise(data, roughness);
  double dwellStart = critical;
  double lowestCost = HUGE_VAL;
  for (int i = 0; i < kDwellsTried; ++i) {
    start.dwellS = critical * kShortestDwellTried *
                   std::pow(kLongestDwellTried / kShortestDwellTried,
                            static_cast<double>(i) / (kDwellsTried - 1));
    UnknownsMap map(start);
    map.holdFp(steadyMap.heldFpHz());
    const double cost = WeightedResiduals(data, map, noise).cost(map.unknownsOf(start));
    if (cost < lowestCost) {
      lowestCost = cost;
      dwellStart = start.dwellS;
    }
  }
  return dwellStart;
}

// Why the stepped sweep's fit d (dwellS on each point) does not explain the
// trail; empty when it does. in and out: its residuals over the trail and the
// rest; steadyOut: the steady state's over the rest.
std::string whyNotExplained(const Descended& d, double dwellS, double critical, double in,
                            double out, double steadyOut) {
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
    return "";
  }
  return text;
}

}  // namespace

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
  // whole window best, then one descent of all.
  Model start = steadyMap.modelOf(steady.solution.p);
  start.dwellS = bestDwellOnScan(data, roughness, steadyMap, start, critical);
  SteppedFit best;
  best.map.emplace(start);
  best.map->holdFp(steadyMap.heldFpHz());
  best.d = descend(data, roughness, *best.map, best.map->unknownsOf(start), strays, holdC0);
  const Descended& d = best.d;
  const double dwellS = best.map->modelOf(d.solution.p).dwellS;
  const auto [in, out] = residualsInAndOut(data, *best.map, d.solution.p, trail);
  const double steadyOut = residualsInAndOut(trailOut, steadyMap, steady.solution.p, trail).second;
  best.whyNot = whyNotExplained(d, dwellS, critical, in, out, steadyOut);
  best.explains = best.whyNot.empty();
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
                "of the fit",
                trailSide(features, trail), why.c_str(), trail.last - trail.first + 1,
                frequencyText(data.frequencyHz[trail.first]).c_str(),
                frequencyText(data.frequencyHz[trail.last]).c_str());
  return {"trail_left_out", text};
}

}  // namespace xtalfit::detail
