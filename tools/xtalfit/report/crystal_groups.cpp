/*
 * Sorts the fits by fs, then cuts the sorted list into groups of neighbouring frequencies, as
 * indices into the caller's vector.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "xtalfit/report/reports.h"

namespace xtalfit {

std::vector<std::size_t> orderByFs(const std::vector<FittedFile>& fits) {
  // A fit with fs, then one without, then a file not fitted.
  const auto key = [&](std::size_t i) {
    if (!fits[i].fitted()) return std::pair(2, 0.0);
    const double fs = fits[i].result.value.fsHz;
    // NaN gets a rank of its own because it would break the strict ordering stable_sort requires.
    return std::isnan(fs) ? std::pair(1, 0.0) : std::pair(0, fs);
  };
  std::vector<std::size_t> order(fits.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

CrystalGroups groupByFs(const std::vector<FittedFile>& fits, double withinHz) {
  CrystalGroups groups;
  for (std::size_t index : orderByFs(fits)) {
    if (!fits[index].fitted()) continue;
    const double fs = fits[index].result.value.fsHz;
    // Measured from the group's first member, so groups cannot chain: within 10 Hz, offsets 0, 8
    // and 12 split before 12. A NaN fs fails the comparison and opens its own group.
    if (groups.empty() || !(fs - fits[groups.back().front()].result.value.fsHz <= withinHz)) {
      groups.emplace_back();
    }
    groups.back().push_back(index);
  }
  return groups;
}

}  // namespace xtalfit
