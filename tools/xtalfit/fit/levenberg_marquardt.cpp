#include "xtalfit/fit/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace xtalfit::detail {

namespace {

// A step shorter than this in every unknown (ppm or logarithm) ends the
// descent: far below anything the data can tell.
constexpr double kSmallStep = 1e-10;
constexpr double kSmallDecrease = 1e-13;

}  // namespace

Solution levenbergMarquardt(const LeastSquares& problem, const Descent& descent) {
  Solution s;
  s.p = descent.start;
  Unknowns gradient;
  s.cost = problem.normalEquations(s.p, s.jtj, gradient);
  double lambda = 1e-3;
  double growth = 2.0;

  for (s.iterations = 0; s.iterations < descent.maxIterations; ++s.iterations) {
    // Unknowns moved in this step: the fitted ones, except those on a bound
    // that the descent would push beyond it.
    std::vector<int> moving;
    for (int k = 0; k < kUnknownCount; ++k) {
      const bool pinned = (s.p[k] <= descent.lower[k] && gradient[k] > 0) ||
                          (s.p[k] >= descent.upper[k] && gradient[k] < 0);
      if (descent.fitted[k] && !pinned) moving.push_back(k);
    }
    if (moving.empty()) {
      s.converged = true;
      break;
    }
    const int n = static_cast<int>(moving.size());
    Eigen::MatrixXd a(n, n);
    Eigen::VectorXd g(n);
    Eigen::VectorXd scale(n);
    for (int i = 0; i < n; ++i) {
      g[i] = gradient[moving[i]];
      scale[i] = std::max(s.jtj(moving[i], moving[i]), 1e-300);
      for (int j = 0; j < n; ++j) a(i, j) = s.jtj(moving[i], moving[j]);
    }

    Eigen::MatrixXd damped = a;
    damped.diagonal() += lambda * scale;
    const Eigen::VectorXd step = damped.ldlt().solve(-g);
    if (!step.allFinite()) {
      lambda *= growth;
      growth *= 2.0;
      if (lambda > 1e20) break;
      continue;
    }

    Unknowns trial = s.p;
    for (int i = 0; i < n; ++i) {
      const int k = moving[i];
      trial[k] = std::clamp(s.p[k] + step[i], descent.lower[k], descent.upper[k]);
    }
    const double trialCost = problem.cost(trial);
    const double predicted = -(step.dot(g) + 0.5 * step.dot(a * step));

    if (std::isfinite(trialCost) && trialCost < s.cost) {
      const double decrease = s.cost - trialCost;
      const double rho = predicted > 0 ? decrease / predicted : 0.0;
      lambda *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
      growth = 2.0;
      const double stepSize = (trial - s.p).cwiseAbs().maxCoeff();
      s.p = trial;
      s.cost = problem.normalEquations(s.p, s.jtj, gradient);
      if (stepSize < kSmallStep || decrease <= kSmallDecrease * s.cost) {
        s.converged = true;
        break;
      }
    } else {
      lambda *= growth;
      growth *= 2.0;
      // No step, however short, lowers the cost: p is the minimum to the
      // precision of the cost.
      if (lambda > 1e20) {
        s.converged = true;
        break;
      }
    }
  }

  for (int k = 0; k < kUnknownCount; ++k) {
    s.atBound[k] = descent.fitted[k] && (s.p[k] <= descent.lower[k] || s.p[k] >= descent.upper[k]);
  }
  return s;
}

}  // namespace xtalfit::detail
