/*
 * Sorts fits by series resonance and cuts the sorted list into groups of near frequencies, working
 * on indices so that the fits stay in place.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "reports.h"

namespace xtalfit {

std::vector<std::size_t> orderByFs(const std::vector<FittedFile>& fits) {
  const auto key = [&](std::size_t i) {
    const double fs = fits[i].result.value.fsHz;
    // NaN compares false with everything and would break the sort's ordering; as infinity it goes
    // last.
    return std::isnan(fs) ? std::numeric_limits<double>::infinity() : fs;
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
    const double fs = fits[index].result.value.fsHz;
    // The distance is taken from the group's first member, not its last: within 10 Hz, offsets 0,
    // 8 and 12 give {0, 8} and {12}. The negated test also starts a new group for a NaN.
    if (groups.empty() || !(fs - fits[groups.back().front()].result.value.fsHz <= withinHz)) {
      groups.emplace_back();
    }
    groups.back().push_back(index);
  }
  return groups;
}

}  // namespace xtalfit
