// The window of a sweep that a fit uses: the user's, or one chosen around the
// resonance pair; and the windows near it that a user might pick instead.
#pragma once

#include <cstddef>
#include <vector>

#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/fit_options.h"
#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// A window holds at least this many points.
constexpr std::size_t kMinimumPoints = 10;

struct IndexRange {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
  std::size_t size() const { return last - first + 1; }
};

// The points of f from lowHz to highHz; first > last when there are none.
IndexRange rangeOf(const std::vector<double>& f, double lowHz, double highHz);

// The points of range with what the fixture measured there.
WindowData sliceOf(const Model& frame, bool magnitudeOnly, const Sweep& sweep,
                   const std::vector<Complex>& measured, IndexRange range);

// The points to fit: options.window, or from fs less the larger of the fs-fp
// gap and 20 -3 dB widths to fp plus as much; a window the sweep does not
// fill is clipped, with a warning. Throws FitError for a window that is no
// span or holds too few points.
IndexRange chooseWindow(const Sweep& sweep, const std::vector<Complex>& measured,
                        const Model& frame, bool magnitudeOnly, const FitOptions& options,
                        std::vector<Warning>& warnings);

// The windows a user might pick instead of `window`, which holds fs and, at
// `topHz`, fp (or fs again when fp lies above it): each side's reach beyond
// them shrunk or widened by 30 %, every combination but the window itself.
std::vector<FrequencyWindow> nearbyWindows(const FrequencyWindow& window, double fsHz,
                                           double topHz);

}  // namespace xtalfit::detail
