// Levenberg-Marquardt on the fit's unknowns: a damped Gauss-Newton descent of
// a sum of squared residuals, with some unknowns held and the others kept
// within bounds.
#pragma once

#include <array>

#include "xtalfit/fit/unknowns.h"

namespace xtalfit::detail {

using NormalMatrix = Eigen::Matrix<double, kUnknownCount, kUnknownCount>;

// A weighted least-squares problem: the sum of squared residuals at p and,
// for the descent, its normal equations J^T J and J^T r.
class LeastSquares {
 public:
  virtual ~LeastSquares() = default;
  virtual double cost(const Unknowns& p) const = 0;
  virtual double normalEquations(const Unknowns& p, NormalMatrix& jtj, Unknowns& jtr) const = 0;
};

using UnknownMask = std::array<bool, kUnknownCount>;

struct Descent {
  Unknowns start = Unknowns::Zero();
  UnknownMask fitted{};  // false: held at its start value
  Unknowns lower = Unknowns::Constant(-1e300);
  Unknowns upper = Unknowns::Constant(1e300);
  int maxIterations = 200;
};

struct Solution {
  Unknowns p;
  double cost = 0;        // sum of squared residuals at p
  NormalMatrix jtj;       // at p
  UnknownMask atBound{};  // fitted unknowns that ended on a bound
  int iterations = 0;
  bool converged = false;
};

Solution levenbergMarquardt(const LeastSquares& problem, const Descent& descent);

}  // namespace xtalfit::detail
