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

// Unknowns moved in a step: the fitted ones, except those on a bound that
// the descent would push beyond it.
std::vector<int> movingUnknowns(const Unknowns& p, const Unknowns& gradient,
                                const Descent& descent) {
  std::vector<int> moving;
  for (int k = 0; k < kUnknownCount; ++k) {
    const bool pinned = (p[k] <= descent.lower[k] && gradient[k] > 0) ||
                        (p[k] >= descent.upper[k] && gradient[k] < 0);
    if (descent.fitted[k] && !pinned) moving.push_back(k);
  }
  return moving;
}

// The normal equations of the moving unknowns alone, with the scale of each
// one's damping.
struct ReducedSystem {
  Eigen::MatrixXd a;
  Eigen::VectorXd g;
  Eigen::VectorXd scale;
};

ReducedSystem reducedSystem(const NormalMatrix& jtj, const Unknowns& gradient,
                            const std::vector<int>& moving) {
  const int n = static_cast<int>(moving.size());
  ReducedSystem system{Eigen::MatrixXd(n, n), Eigen::VectorXd(n), Eigen::VectorXd(n)};
  for (int i = 0; i < n; ++i) {
    system.g[i] = gradient[moving[i]];
    system.scale[i] = std::max(jtj(moving[i], moving[i]), 1e-300);
    for (int j = 0; j < n; ++j) system.a(i, j) = jtj(moving[i], moving[j]);
  }
  return system;
}

Eigen::VectorXd dampedStep(const ReducedSystem& system, double lambda) {
  Eigen::MatrixXd damped = system.a;
  damped.diagonal() += lambda * system.scale;
  return damped.ldlt().solve(-system.g);
}

// p moved by the step in its moving unknowns, kept within the bounds.
Unknowns trialPoint(const Unknowns& p, const Eigen::VectorXd& step, const std::vector<int>& moving,
                    const Descent& descent) {
  Unknowns trial = p;
  for (int i = 0; i < static_cast<int>(moving.size()); ++i) {
    const int k = moving[i];
    trial[k] = std::clamp(p[k] + step[i], descent.lower[k], descent.upper[k]);
  }
  return trial;
}

// Marquardt's damping: raised ever faster while steps fail, lowered after a
// step by how well its decrease was foreseen (rho, the decrease over the
// predicted one).
class Damping {
 public:
  double lambda() const { return lambda_; }

  void lower(double rho) {
    lambda_ *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
    growth_ = 2.0;
  }

  // False once the damping is beyond any use: no step is worth trying.
  bool raise() {
    lambda_ *= growth_;
    growth_ *= 2.0;
    return !(lambda_ > 1e20);
  }

 private:
  double lambda_ = 1e-3;
  double growth_ = 2.0;
};

enum class StepOutcome { kGoOn, kConverged, kGivenUp };

// The descent from its start, one step at a time.
class MarquardtDescent {
 public:
  MarquardtDescent(const LeastSquares& problem, const Descent& descent)
      : problem_(problem), descent_(descent) {
    s_.p = descent.start;
    s_.cost = problem.normalEquations(s_.p, s_.jtj, gradient_);
  }

  Solution& solution() { return s_; }

  StepOutcome step() {
    const std::vector<int> moving = movingUnknowns(s_.p, gradient_, descent_);
    if (moving.empty()) return StepOutcome::kConverged;
    const ReducedSystem system = reducedSystem(s_.jtj, gradient_, moving);
    const Eigen::VectorXd step = dampedStep(system, damping_.lambda());
    if (!step.allFinite()) return damping_.raise() ? StepOutcome::kGoOn : StepOutcome::kGivenUp;
    const Unknowns trial = trialPoint(s_.p, step, moving, descent_);
    const double trialCost = problem_.cost(trial);
    if (!(std::isfinite(trialCost) && trialCost < s_.cost)) {
      // No step, however short, lowers the cost: p is the minimum to the
      // precision of the cost.
      return damping_.raise() ? StepOutcome::kGoOn : StepOutcome::kConverged;
    }
    const double predicted = -(step.dot(system.g) + 0.5 * step.dot(system.a * step));
    const double decrease = s_.cost - trialCost;
    damping_.lower(predicted > 0 ? decrease / predicted : 0.0);
    const double stepSize = (trial - s_.p).cwiseAbs().maxCoeff();
    s_.p = trial;
    s_.cost = problem_.normalEquations(s_.p, s_.jtj, gradient_);
    const bool done = stepSize < kSmallStep || decrease <= kSmallDecrease * s_.cost;
    return done ? StepOutcome::kConverged : StepOutcome::kGoOn;
  }

 private:
  const LeastSquares& problem_;
  const Descent& descent_;
  Solution s_;
  Unknowns gradient_;
  Damping damping_;
};

}  // namespace

Solution levenbergMarquardt(const LeastSquares& problem, const Descent& descent) {
  MarquardtDescent marquardt(problem, descent);
  Solution& s = marquardt.solution();
  for (s.iterations = 0; s.iterations < descent.maxIterations; ++s.iterations) {
    const StepOutcome outcome = marquardt.step();
    if (outcome == StepOutcome::kGoOn) continue;
    s.converged = outcome == StepOutcome::kConverged;
    break;
  }
  for (int k = 0; k < kUnknownCount; ++k) {
    s.atBound[k] = descent.fitted[k] && (s.p[k] <= descent.lower[k] || s.p[k] >= descent.upper[k]);
  }
  return s;
}

}  // namespace xtalfit::detail
