#include "xtalfit/fit/descent.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "crystal/pi.h"
#include "xtalfit/fit/stepped_sweep.h"

namespace xtalfit::detail {

namespace {

using xtal::kTwoPi;
// Descents, each weighted by the noise the previous one's residuals showed.
constexpr int kReweightings = 1;
// Bounds of an analyser's time on each point: far beyond any, each way.
constexpr double kShortestDwellS = 1e-8, kLongestDwellS = 100.0;

// The covariance of the fitted unknowns, J^T J^-1 (sum r^2 g g^T) J^T J^-1
// over the free ones: the spread the residuals actually show, right whether or
// not the weights were the noise's exactly.
NormalMatrix covarianceOf(const Solution& s, const NormalMatrix& spread, const UnknownMask& free,
                          std::size_t residuals) {
  std::vector<int> index;
  for (int k = 0; k < kUnknownCount; ++k) {
    if (free[k]) index.push_back(k);
  }
  const int n = static_cast<int>(index.size());
  if (n == 0) return NormalMatrix::Zero();  // every unknown held or on its bound
  Eigen::MatrixXd a(n, n), middle(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      a(i, j) = s.jtj(index[i], index[j]);
      middle(i, j) = spread(index[i], index[j]);
    }
  }
  // Inverted through the unit-diagonal form, so that scale does not pass
  // for degeneracy; directions the data does not tell keep an eigenvalue
  // at the floor, and so a huge but finite variance.
  Eigen::VectorXd d = a.diagonal().cwiseMax(1e-300).cwiseSqrt().cwiseInverse();
  const Eigen::MatrixXd unit = d.asDiagonal() * a * d.asDiagonal();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(unit);
  Eigen::VectorXd values = eigen.eigenvalues();
  const double floor = 1e-14 * std::max(values.maxCoeff(), 1e-300);
  for (int i = 0; i < n; ++i) values[i] = 1.0 / std::max(values[i], floor);
  const Eigen::MatrixXd inverse = d.asDiagonal() * eigen.eigenvectors() * values.asDiagonal() *
                                  eigen.eigenvectors().transpose() * d.asDiagonal();
  // The residuals' spread falls short of the noise's by the unknowns fitted.
  const double m = static_cast<double>(residuals);
  const double dof = m / std::max(m - n, 1.0);
  const Eigen::MatrixXd c = dof * inverse * middle * inverse;
  NormalMatrix covariance = NormalMatrix::Zero();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) covariance(index[i], index[j]) = c(i, j);
  }
  return covariance;
}

// A crystal with fs at `fsHz` and the other values given.
Model boundModel(const Model& frame, double fsHz, double r1Ohm, double c1F, double c0F,
                 Strays strays) {
  Model m = frame;
  const double omega = kTwoPi * fsHz;
  m.crystal = {r1Ohm, 1.0 / (omega * omega * c1F), c1F, c0F};
  m.strays = strays;
  return m;
}

}  // namespace

std::vector<Complex> responsesOf(const UnknownsMap& map, const Unknowns& p,
                                 const std::vector<double>& f) {
  return sweepValues(map, p, f);
}

double sigmaAlong(const NormalMatrix& covariance, const Unknowns& g) {
  return std::sqrt(std::max(g.dot(covariance * g), 0.0));
}

namespace {

// The descent's unknowns and their bounds: fs within the window; the rest
// within what any crystal and fixture could be, so that a descent lost on bad
// data ends on a bound, not in overflow.
Descent descentOf(const WindowData& data, const UnknownsMap& map, const Unknowns& start,
                  bool strays, bool holdC0) {
  Descent descent;
  descent.start = start;
  descent.fitted = {true, true, true, !holdC0, strays, strays, map.stepped()};
  const Model& frame = data.frame;
  // With fp held, fs stays below it (C0 grows without bound as fs nears it).
  double highestFs = data.frequencyHz.back();
  if (map.heldFpHz() > 0) highestFs = std::min(highestFs, map.heldFpHz() * (1.0 - 1e-7));
  Model lowest =
      boundModel(frame, data.frequencyHz.front(), kLowestR1Ohm, kLowestC1F, kLowestC0F, {});
  Model highest = boundModel(frame, highestFs, kHighestR1Ohm, kHighestC1F, kHighestC0F,
                             {kHighestCpF, kHighestRsOhm});
  lowest.dwellS = kShortestDwellS;
  highest.dwellS = kLongestDwellS;
  descent.lower = map.unknownsOf(lowest);
  descent.upper = map.unknownsOf(highest);
  return descent;
}

}  // namespace

Descended descend(const WindowData& data, const Roughness& roughness, const UnknownsMap& map,
                  const Unknowns& start, bool strays, bool holdC0) {
  Descent descent = descentOf(data, map, start, strays, holdC0);
  Descended d;
  d.noise = initialNoise(data, roughness);
  for (int pass = 0; pass <= kReweightings; ++pass) {
    const WeightedResiduals residuals(data, map, d.noise);
    d.solution = levenbergMarquardt(residuals, descent);
    descent.start = d.solution.p;
    d.noise = noiseFromResiduals(data, roughness, responsesOf(map, d.solution.p, data.frequencyHz));
  }
  // The last weights are those of the last residuals: the covariance is
  // taken with them, at the solution.
  const WeightedResiduals residuals(data, map, d.noise);
  Unknowns gradient;
  d.solution.cost = residuals.normalEquations(d.solution.p, d.solution.jtj, gradient);
  for (int k = 0; k < kUnknownCount; ++k) d.free[k] = descent.fitted[k] && !d.solution.atBound[k];
  d.covariance =
      covarianceOf(d.solution, residuals.residualSpread(d.solution.p), d.free, residuals.count());
  return d;
}

Descended descendFromBest(const WindowData& data, const Roughness& roughness,
                          const UnknownsMap& map, const std::vector<Model>& seeds, bool strays) {
  std::vector<std::pair<double, Unknowns>> starts;
  {
    // Its weights go before the descents make their own.
    const WeightedResiduals first(data, map, initialNoise(data, roughness));
    for (const Model& seed : seeds) {
      Unknowns p = map.unknownsOf(seed);
      const double cost = first.cost(p);
      if (std::isfinite(cost)) starts.emplace_back(cost, p);
    }
  }
  if (starts.empty()) starts.emplace_back(0.0, Unknowns::Zero());
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<Descended> best;
  for (const auto& start : starts) {
    Descended d = descend(data, roughness, map, start.second, strays, false);
    const bool lost = d.solution.atBound[kFs] || d.solution.atBound[kR1] || d.solution.atBound[kC1];
    if (!lost) return d;
    if (!best || d.solution.cost < best->solution.cost) best = std::move(d);
  }
  return *best;
}

}  // namespace xtalfit::detail
