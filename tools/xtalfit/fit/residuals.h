// The weighted residuals the fit minimises, and the noise model that weights
// them.
//
// Each point's residual is the model's response minus the measured value,
// split along the measured value (radial: the magnitude error) and across it
// (tangential: the phase error); without phase only the difference of the
// magnitudes is left. Each part is divided by its expected noise,
//   sigma = |response| * the larger of
//           the data's own roughness around the point (its third differences)
//           and the roughness typical of the window,
// relative to the response, as an analyser's trace noise is. Where the data
// is rough (a noise floor, a ring-down) the points weigh no more than their
// scatter allows. Points left out of the window's data weigh nothing.
#pragma once

#include <vector>

#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/levenberg_marquardt.h"
#include "xtalfit/fit/unknowns.h"

namespace xtalfit::detail {

struct Scales {
  double radial = 0;
  double tangential = 0;  // zero without phase
};

// The measured points' own scatter relative to their magnitude, at each point
// and typical of the window: from third differences, which a smooth response
// leaves near zero.
struct Roughness {
  std::vector<double> radial;
  std::vector<double> tangential;  // empty without phase
  Scales typical;                  // the window's median
};
Roughness roughnessOf(const WindowData& data);
// The same of any positive values, relative to them.
std::vector<double> relativeRoughness(const std::vector<double>& values);

struct NoiseModel {
  std::vector<double> radialSigma;      // per point, in units of the measured quantity
  std::vector<double> tangentialSigma;  // empty without phase
  std::vector<double> base;             // the magnitude the noise is relative to
  // Robust scale over the window of residual / |response|, radial and
  // tangential: how closely the model follows the magnitude and the phase.
  Scales scale;
};

// Before any fit: relative to the measured magnitudes.
NoiseModel initialNoise(const WindowData& data, const Roughness& roughness);
// After a fit: relative to its response, with the scatter of its residuals.
NoiseModel noiseFromResiduals(const WindowData& data, const Roughness& roughness,
                              const std::vector<Complex>& model);

class WeightedResiduals : public LeastSquares {
 public:
  WeightedResiduals(const WindowData& data, const UnknownsMap& map, const NoiseModel& noise);
  double cost(const Unknowns& p) const override;
  double normalEquations(const Unknowns& p, NormalMatrix& jtj, Unknowns& jtr) const override;
  // Sum over the residuals of r^2 times the outer product of its gradient:
  // the middle of the covariance that holds whether or not the weights are
  // the noise's exactly.
  NormalMatrix residualSpread(const Unknowns& p) const;
  // Number of residuals: two a point, one without phase.
  std::size_t count() const;

 private:
  const WindowData& data_;
  const UnknownsMap& map_;
  std::vector<Complex> across_;  // conj(measured) / |measured|
  std::vector<double> measuredMagnitude_;
  std::vector<double> radialWeight_;
  std::vector<double> tangentialWeight_;
};

// The robust standard deviation of values: from their median square.
double robustScale(std::vector<double> values);

}  // namespace xtalfit::detail
