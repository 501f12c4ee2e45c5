// One weighted descent of the fit over a window: Levenberg-Marquardt on the
// weighted residuals, reweighted by the noise its residuals show, and the
// covariance of the unknowns at its end.
#pragma once

#include <vector>

#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/levenberg_marquardt.h"
#include "xtalfit/fit/residuals.h"
#include "xtalfit/fit/unknowns.h"

namespace xtalfit::detail {

// Bounds of the descent: beyond any crystal or fixture.
constexpr double kLowestR1Ohm = 1e-3, kHighestR1Ohm = 1e7;
constexpr double kLowestC1F = 1e-19, kHighestC1F = 1e-10;
constexpr double kLowestC0F = 1e-16, kHighestC0F = 1e-8;
constexpr double kHighestCpF = 1e-8, kHighestRsOhm = 1e6;

// What one weighted fit of one window leaves: the solution, its weights and
// covariance. The roughness it was weighted by is the window's, beside it.
struct Descended {
  Solution solution;
  NoiseModel noise;
  NormalMatrix covariance = NormalMatrix::Zero();
  UnknownMask free{};  // fitted and not on a bound
};

// The descent from start, C0 held at its start when holdC0, the strays fitted
// when strays. fs stays within the window, the other values within bounds no
// crystal or fixture reaches.
Descended descend(const WindowData& data, const Roughness& roughness, const UnknownsMap& map,
                  const Unknowns& start, bool strays, bool holdC0);

// The descent from the seed that fits best at the start; when it ends on a
// bound of fs, R1 or C1 (lost on the way), from the next seed, keeping the
// one that ends lowest.
Descended descendFromBest(const WindowData& data, const Roughness& roughness,
                          const UnknownsMap& map, const std::vector<Model>& seeds, bool strays);

// The model's response at every frequency of f, as the sweep read it.
std::vector<Complex> responsesOf(const UnknownsMap& map, const Unknowns& p,
                                 const std::vector<double>& f);

// The standard deviation of a function of the unknowns with gradient g.
double sigmaAlong(const NormalMatrix& covariance, const Unknowns& g);

}  // namespace xtalfit::detail
