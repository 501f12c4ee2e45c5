#include "residuals.h"

#include <algorithm>
#include <cmath>

#include "fixture_response.h"

namespace xtalfit::detail {

namespace {

// Points each side whose roughness sets a point's own.
constexpr std::size_t kRoughnessNeighbours = 10;
// The median of the square of a standard normal variable.
constexpr double kMedianOfSquare = 0.45493642311957;
// Below this the data is smooth to rounding: a noiseless sweep.
constexpr double kNoiseless = 1e-15;

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + values.size() / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Each point's robust scale of the values within `neighbours` of it.
std::vector<double> localScale(const std::vector<double>& z, std::size_t neighbours) {
  const std::size_t n = z.size();
  std::vector<double> squares(n), scale(n), window;
  for (std::size_t i = 0; i < n; ++i) squares[i] = z[i] * z[i];
  window.reserve(2 * neighbours + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = i < neighbours ? 0 : i - neighbours;
    const std::size_t last = std::min(n - 1, i + neighbours);
    window.assign(squares.begin() + first, squares.begin() + last + 1);
    auto middle = window.begin() + window.size() / 2;
    std::nth_element(window.begin(), middle, window.end());
    scale[i] = std::sqrt(*middle / kMedianOfSquare);
  }
  return scale;
}

Complex acrossOf(Complex measured) {
  const double size = magnitude(measured);
  return size > 0 ? std::conj(measured) / size : Complex(1.0, 0.0);
}

// sigma = magnitude * max(roughness, typical roughness).
std::vector<double> sigmaOf(const std::vector<double>& magnitude,
                            const std::vector<double>& roughness, double typical) {
  std::vector<double> sigma(magnitude.size());
  for (std::size_t i = 0; i < sigma.size(); ++i) {
    sigma[i] = std::max(magnitude[i] * std::max(roughness[i], typical), 1e-300);
  }
  return sigma;
}

}  // namespace

double robustScale(std::vector<double> values) {
  for (double& v : values) v *= v;
  return std::sqrt(median(std::move(values)) / kMedianOfSquare);
}

Roughness roughnessOf(const WindowData& data) {
  const std::vector<Complex>& m = data.measured;
  const std::size_t n = m.size();
  // A third difference of white noise has twenty times its variance.
  const double twentyfold = std::sqrt(20.0);
  std::vector<double> radial(n), tangential(data.magnitudeOnly ? 0 : n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = std::min(i == 0 ? 0 : i - 1, n - 4);
    if (data.magnitudeOnly) {
      auto ln = [&](std::size_t k) { return std::log(std::max(std::abs(m[k]), 1e-300)); };
      radial[i] = (ln(a) - 3.0 * ln(a + 1) + 3.0 * ln(a + 2) - ln(a + 3)) / twentyfold;
      continue;
    }
    const double magnitude = std::max(std::abs(m[i]), 1e-300);
    const Complex d = (m[a] - 3.0 * m[a + 1] + 3.0 * m[a + 2] - m[a + 3]) * acrossOf(m[i]) /
                      (magnitude * twentyfold);
    radial[i] = d.real();
    tangential[i] = d.imag();
  }
  Roughness r;
  r.radial = localScale(radial, kRoughnessNeighbours);
  r.typical.radial = std::max(median(r.radial), kNoiseless);
  if (!data.magnitudeOnly) {
    r.tangential = localScale(tangential, kRoughnessNeighbours);
    r.typical.tangential = std::max(median(r.tangential), kNoiseless);
  }
  return r;
}

NoiseModel initialNoise(const WindowData& data, const Roughness& roughness) {
  const std::size_t n = data.measured.size();
  std::vector<double> magnitude(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Median of three neighbours: one wild point does not set its own weight.
    const double a = std::abs(data.measured[i == 0 ? i : i - 1]), b = std::abs(data.measured[i]),
                 c = std::abs(data.measured[i + 1 < n ? i + 1 : i]);
    magnitude[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  NoiseModel noise;
  noise.base = magnitude;
  noise.radialSigma = data.magnitudeOnly
                          ? std::vector<double>(n, 1.0)
                          : sigmaOf(magnitude, roughness.radial, roughness.typical.radial);
  if (!data.magnitudeOnly) {
    noise.tangentialSigma = sigmaOf(magnitude, roughness.tangential, roughness.typical.tangential);
  }
  return noise;
}

NoiseModel noiseFromResiduals(const WindowData& data, const Roughness& roughness,
                              const std::vector<Complex>& model) {
  const std::size_t n = data.measured.size();
  std::vector<double> radial(n), tangential(n), magnitude(n);
  const NoiseModel measuredScale = initialNoise(data, roughness);
  for (std::size_t i = 0; i < n; ++i) {
    magnitude[i] = std::max(std::abs(model[i]), 1e-300);
    if (data.magnitudeOnly) {
      radial[i] = (magnitude[i] - std::abs(data.measured[i])) / magnitude[i];
    } else {
      const Complex d = (model[i] - data.measured[i]) * acrossOf(data.measured[i]) / magnitude[i];
      radial[i] = d.real();
      tangential[i] = d.imag();
    }
  }
  // How well the model follows the points it was fitted to.
  std::vector<double> usedRadial, usedTangential;
  for (std::size_t i = 0; i < n; ++i) {
    if (data.leftOut[i]) continue;
    usedRadial.push_back(radial[i]);
    if (!data.magnitudeOnly) usedTangential.push_back(tangential[i]);
  }
  NoiseModel noise;
  noise.scale.radial = robustScale(usedRadial);
  // The noise follows the larger of the response and the measured value: a
  // model passing under the data (a dip where the data has none) does not
  // make those points count more.
  for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::max(magnitude[i], measuredScale.base[i]);
  noise.radialSigma = data.magnitudeOnly
                          ? std::vector<double>(n, 1.0)
                          : sigmaOf(magnitude, roughness.radial, roughness.typical.radial);
  if (!data.magnitudeOnly) {
    noise.scale.tangential = robustScale(usedTangential);
    noise.tangentialSigma = sigmaOf(magnitude, roughness.tangential, roughness.typical.tangential);
  }
  return noise;
}

WeightedResiduals::WeightedResiduals(const WindowData& data, const UnknownsMap& map,
                                     const NoiseModel& noise)
    : data_(data), map_(map) {
  const std::size_t n = data.measured.size();
  across_.resize(n);
  radialWeight_.resize(n);
  tangentialWeight_.assign(n, 0.0);
  measuredMagnitude_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    across_[i] = acrossOf(data.measured[i]);
    measuredMagnitude_[i] = magnitude(data.measured[i]);
    if (data.leftOut[i]) {
      radialWeight_[i] = 0.0;
      continue;
    }
    radialWeight_[i] = 1.0 / noise.radialSigma[i];
    if (!data.magnitudeOnly) tangentialWeight_[i] = 1.0 / noise.tangentialSigma[i];
  }
}

std::size_t WeightedResiduals::count() const {
  const std::size_t used =
      static_cast<std::size_t>(std::count(data_.leftOut.begin(), data_.leftOut.end(), false));
  return used * (data_.magnitudeOnly ? 1 : 2);
}

double WeightedResiduals::cost(const Unknowns& p) const {
  double sum = 0;
  const std::size_t n = data_.measured.size();
  const CircuitAt circuit(map_, p);
  for (std::size_t i = 0; i < n; ++i) {
    if (data_.leftOut[i]) continue;
    const Complex t = circuit.response(data_.frequencyHz[i]);
    if (data_.magnitudeOnly) {
      const double r = (magnitude(t) - measuredMagnitude_[i]) * radialWeight_[i];
      sum += r * r;
    } else {
      const Complex d = (t - data_.measured[i]) * across_[i];
      const double rr = d.real() * radialWeight_[i], rt = d.imag() * tangentialWeight_[i];
      sum += rr * rr + rt * rt;
    }
  }
  return sum;
}

double WeightedResiduals::normalEquations(const Unknowns& p, NormalMatrix& jtj,
                                          Unknowns& jtr) const {
  jtj.setZero();
  jtr.setZero();
  double sum = 0;
  const std::size_t n = data_.measured.size();
  Unknowns row;
  const CircuitAt circuit(map_, p);
  for (std::size_t i = 0; i < n; ++i) {
    if (data_.leftOut[i]) continue;
    const ResponseAndDerivatives e = circuit.evaluate(data_.frequencyHz[i]);
    if (data_.magnitudeOnly) {
      const double size = magnitude(e.value);
      const double w = radialWeight_[i];
      const double r = (size - measuredMagnitude_[i]) * w;
      const Complex toward = std::conj(e.value) / size;
      for (int k = 0; k < kUnknownCount; ++k) row[k] = (toward * e.derivative[k]).real() * w;
      jtj.noalias() += row * row.transpose();
      jtr += r * row;
      sum += r * r;
      continue;
    }
    const Complex d = (e.value - data_.measured[i]) * across_[i];
    const double wr = radialWeight_[i], wt = tangentialWeight_[i];
    const double rr = d.real() * wr, rt = d.imag() * wt;
    Unknowns rowTangential;
    for (int k = 0; k < kUnknownCount; ++k) {
      const Complex dk = e.derivative[k] * across_[i];
      row[k] = dk.real() * wr;
      rowTangential[k] = dk.imag() * wt;
    }
    jtj.noalias() += row * row.transpose() + rowTangential * rowTangential.transpose();
    jtr += rr * row + rt * rowTangential;
    sum += rr * rr + rt * rt;
  }
  return sum;
}

}  // namespace xtalfit::detail
