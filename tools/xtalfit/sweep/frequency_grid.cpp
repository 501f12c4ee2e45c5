#include "xtalfit/sweep/frequency_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace xtalfit {

double writtenResolution(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (char c : digits) {
      exponent = std::min(exponent * 10 + (c - '0'), 100000);
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return std::pow(10.0, exponent - decimals);
}

namespace {

// A uniform grid of n values: through the first and the last value given
// (the last one itself, the others first + span i / (n - 1)), or start +
// step i. Its values are made as they are asked for, so that the grid takes
// no memory of its own and may replace the values it was made from.
struct UniformGrid {
  std::size_t n = 0;
  bool throughEnds = false;
  double first = 0, span = 0, last = 0;
  double start = 0, step = 0;

  double at(std::size_t i) const {
    if (!throughEnds) return start + step * static_cast<double>(i);
    return i + 1 == n ? last : first + span * static_cast<double>(i) / static_cast<double>(n - 1);
  }
};

// How much room the rounding intervals [lower_i, upper_i], each value within
// half its resolution, leave to a grid of this step: min(upper_i - i step) -
// max(lower_i - i step), and the start in the middle of that room. Concave in
// the step.
struct Room {
  double width;
  double start;
};
Room roomFor(double step, const std::vector<double>& hz, const std::vector<double>& resolutionHz) {
  double highestLow = -HUGE_VAL, lowestHigh = HUGE_VAL;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    const double offset = step * static_cast<double>(i);
    highestLow = std::max(highestLow, (hz[i] - 0.5 * resolutionHz[i]) - offset);
    lowestHigh = std::min(lowestHigh, (hz[i] + 0.5 * resolutionHz[i]) - offset);
  }
  return {lowestHigh - highestLow, 0.5 * (lowestHigh + highestLow)};
}

// The grid through the first and the last value.
UniformGrid gridThroughEnds(const std::vector<double>& hz) {
  UniformGrid grid;
  grid.n = hz.size();
  grid.throughEnds = true;
  grid.first = hz.front();
  grid.last = hz.back();
  grid.span = grid.last - grid.first;
  return grid;
}

// Whether every value lies within half its resolution of the grid.
bool roundsFrom(const UniformGrid& grid, const std::vector<double>& hz,
                const std::vector<double>& resolutionHz) {
  for (std::size_t i = 0; i < hz.size(); ++i) {
    const double slack = 1e-12 * std::abs(hz[i]);
    if (!(std::abs(hz[i] - grid.at(i)) <= 0.5 * resolutionHz[i] + slack)) return false;
  }
  return true;
}

// The step within [low, high] that leaves each value the most room, by a
// golden-section search (the room is concave in the step): until the step is
// known well enough to move the last point by a millionth of the finest
// resolution; 200 steps shrink any interval far below that.
double roomiestStep(double low, double high, const std::vector<double>& hz,
                    const std::vector<double>& resolutionHz, double finest) {
  const double points = static_cast<double>(hz.size() - 1);
  constexpr double kGolden = 0.6180339887498949;
  double a = high - kGolden * (high - low), b = low + kGolden * (high - low);
  double roomA = roomFor(a, hz, resolutionHz).width, roomB = roomFor(b, hz, resolutionHz).width;
  for (int step = 0; step < 200 && (high - low) * points > 1e-6 * finest; ++step) {
    if (roomA < roomB) {
      low = a;
      a = b;
      roomA = roomB;
      b = low + kGolden * (high - low);
      roomB = roomFor(b, hz, resolutionHz).width;
    } else {
      high = b;
      b = a;
      roomB = roomA;
      a = high - kGolden * (high - low);
      roomA = roomFor(a, hz, resolutionHz).width;
    }
  }
  return 0.5 * (low + high);
}

// The uniform grid every value rounds from. First the one through the first
// and last value, as an analyser's whole sweep has (its start and stop are
// round); else, for a part of such a sweep, the grid that leaves each value
// the most room within its rounding interval. Empty when there is none.
std::optional<UniformGrid> uniformGridOf(const std::vector<double>& hz,
                                         const std::vector<double>& resolutionHz) {
  UniformGrid grid = gridThroughEnds(hz);
  if (roundsFrom(grid, hz, resolutionHz)) return grid;

  double finest = HUGE_VAL;
  for (double resolution : resolutionHz) finest = std::min(finest, resolution);
  // The ends lie within half their resolution of the grid: so does the step
  // within this much of the one through the ends.
  const double points = static_cast<double>(hz.size() - 1);
  const double reach = 0.5 * (resolutionHz.front() + resolutionHz.back()) / points;
  // The frequencies rise, and so must the grid: ends that would let it stand
  // still tell no step.
  if (!(grid.span / points > reach)) return std::nullopt;
  const double step = roomiestStep(grid.span / points - reach, grid.span / points + reach, hz,
                                   resolutionHz, finest);
  const Room room = roomFor(step, hz, resolutionHz);
  // A grid that only touches the intervals' edges is what a few values rounded
  // at will allow (1, 2, 2, 4 from 0.5, 1.5, 2.5, 3.5); the grid of a
  // uniform sweep leaves room inside them all.
  if (!(room.width > 1e-3 * finest) || !(step > 0.0)) return std::nullopt;
  grid.throughEnds = false;
  grid.start = room.start;
  grid.step = step;
  return grid;
}

}  // namespace

std::optional<std::string> rebuildUniformGrid(std::vector<double>& hz,
                                              const std::vector<double>& resolutionHz) {
  const std::size_t n = hz.size();
  if (n < 3 || resolutionHz.size() != n) return std::nullopt;
  if (!(hz.back() > hz.front())) return std::nullopt;
  // A grid is only read from frequencies of an instrument's many digits,
  // some of them cut: 0 or .2 GHz would round from anywhere near them.
  for (std::size_t i = 0; i < n; ++i) {
    if (!(resolutionHz[i] <= kCoarsestWrittenShare * hz[i])) return std::nullopt;
  }
  const std::optional<UniformGrid> grid = uniformGridOf(hz, resolutionHz);
  if (!grid) return std::nullopt;
  bool differs = false;
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::abs(hz[i] - grid->at(i)) > 1e-10 * std::abs(hz[i])) differs = true;
    if (i > 0 && hz[i] == hz[i - 1]) ++repeats;
  }
  if (!differs) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) hz[i] = grid->at(i);
  char note[256];
  std::snprintf(note, sizeof note,
                "the frequencies are written with too few digits (%zu repeat the one before): "
                "taken as the uniform grid they round from, %.10g to %.10g Hz in steps of %.10g Hz",
                repeats, hz.front(), hz.back(),
                (hz.back() - hz.front()) / static_cast<double>(n - 1));
  return std::string(note);
}

}  // namespace xtalfit
