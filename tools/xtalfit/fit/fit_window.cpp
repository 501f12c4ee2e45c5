/*
 * Turns a requested or automatic frequency span into an inclusive index range of the sweep, and
 * cuts the points of such a range out for the fit. chooseWindow takes the user's span if there is
 * one; otherwise it slices the whole sweep, finds the resonance in it and reaches out from there.
 * Both spans are mapped by rangeOf, which needs ascending frequencies, and one that passes the
 * sweep's ends adds a warning to the caller's list. nearbyWindows works on frequencies alone and
 * does not clip to the sweep.
 */
#include "xtalfit/fit/fit_window.h"

#include <algorithm>
#include <cmath>

#include "xtalfit/fit/message_values.h"

namespace xtalfit::detail {

namespace {

// The automatic window reaches beyond fs and fp by the larger of their gap
// and this many -3 dB widths of the resonance.
constexpr double kWindowBandwidths = 20.0;
// Each side of a nearby window reaches this much less, as far, or this much
// further beyond the resonance than the window fitted.
constexpr double kNearbyReach[] = {0.7, 1.0, 1.3};

Warning clippedWarning(double wantedLow, double wantedHigh, const Sweep& sweep) {
  return {"window_clipped",
          "window clipped by the data: " + frequencyRangeText(wantedLow, wantedHigh) +
              " wanted, the sweep holds " +
              frequencyRangeText(sweep.frequencyHz.front(), sweep.frequencyHz.back())};
}

IndexRange usersWindow(const Sweep& sweep, const FrequencyWindow& w,
                       std::vector<Warning>& warnings) {
  const std::vector<double>& f = sweep.frequencyHz;
  // The negated comparison also refuses NaN, which compares false; the finite checks are for a
  // span such as -inf to inf, which passes it.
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

}  // namespace

// Both ends are inclusive: for points 1, 2, 3, 4 the span 2 to 3 gives {1, 2}. The empty range {1,
// 0} has size() 0, as the unsigned subtraction wraps and the + 1 brings it back, so callers can
// test the size alone.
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
  // measured runs parallel to the sweep's frequencies, so one range cuts both; last is inclusive,
  // hence the + 1.
  data.frequencyHz.assign(sweep.frequencyHz.begin() + range.first,
                          sweep.frequencyHz.begin() + range.last + 1);
  data.measured.assign(measured.begin() + range.first, measured.begin() + range.last + 1);
  data.leftOut.assign(data.measured.size(), false);
  return data;
}

IndexRange chooseWindow(const Sweep& sweep, const std::vector<Complex>& measured,
                        const Model& frame, bool magnitudeOnly, const FitOptions& options,
                        std::vector<Warning>& warnings) {
  if (options.window) return usersWindow(sweep, *options.window, warnings);
  const std::vector<double>& f = sweep.frequencyHz;
  const IndexRange all{0, f.size() - 1};
  const ResonanceFeatures r = findResonance(sliceOf(frame, magnitudeOnly, sweep, measured, all));
  // Without a finite width there is no scale to reach out by, so the whole sweep is fitted.
  if (!std::isfinite(r.bandwidthHz)) return all;
  const double gap = r.dipIndex ? r.dipHz - r.peakHz : 0.0;
  // With the peak at 10 MHz, the dip at 10.02 MHz and a width of 500 Hz, the gap of 20 kHz exceeds
  // 20 widths (10 kHz), and the window is 9.98 to 10.04 MHz. Without a dip the widths alone
  // decide.
  const double reach = std::max(gap, kWindowBandwidths * r.bandwidthHz);
  const double top = r.dipIndex ? r.dipHz : r.peakHz;
  const double low = r.peakHz - reach, high = top + reach;
  if (low < f.front() || high > f.back()) warnings.push_back(clippedWarning(low, high, sweep));
  const IndexRange range = rangeOf(f, low, high);
  return range.size() >= kMinimumPoints ? range : all;
}

std::vector<FrequencyWindow> nearbyWindows(const FrequencyWindow& window, double fsHz,
                                           double topHz) {
  const double below = fsHz - window.lowHz, above = window.highHz - topHz;
  std::vector<FrequencyWindow> nearby;
  for (double low : kNearbyReach) {
    for (double high : kNearbyReach) {
      // The factors 1.0 on both sides would repeat the window already fitted; the other eight
      // pairs remain.
      if (low == 1.0 && high == 1.0) continue;
      nearby.push_back({fsHz - low * below, topHz + high * above});
    }
  }
  return nearby;
}

}  // namespace xtalfit::detail
