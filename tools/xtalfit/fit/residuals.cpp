#include "xtalfit/fit/residuals.h"

#include <algorithm>
#include <cmath>

#include "crystal/pi.h"
#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/stepped_sweep.h"

namespace xtalfit::detail {

namespace {

// Points each side whose roughness sets a point's own.
constexpr std::size_t kRoughnessNeighbours = 25;
// The median of the square of a standard normal variable.
constexpr double kMedianOfSquare = 0.45493642311957;
// Below this the data is smooth to rounding: a noiseless sweep.
constexpr double kNoiseless = 1e-15;

// Works on its own copy, because nth_element reorders it. An even count gives the upper of the two
// middle values: 3 for {1, 2, 3, 4}.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + values.size() / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Each point's scale of the values within `neighbours` of it: their mean
// absolute value, which for normal noise is sqrt(2/pi) times its standard
// deviation. A running sum makes it linear in the number of points.
std::vector<double> localScale(const std::vector<double>& z, std::size_t neighbours) {
  const std::size_t n = z.size();
  std::vector<double> prefix(n + 1, 0.0), scale(n);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + std::fabs(z[i]);
  const double toSigma = std::sqrt(xtal::kPi / 2.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = i < neighbours ? 0 : i - neighbours;
    const std::size_t end = std::min(n, i + neighbours + 1);
    scale[i] = toSigma * (prefix[end] - prefix[first]) / static_cast<double>(end - first);
  }
  return scale;
}

// A factor of size one that turns the measured value onto the positive real axis. A difference
// multiplied by it has its radial part in the real and its tangential part in the imaginary
// component: for a measured 2i the factor is -i, and a difference of 0.1i becomes 0.1, purely
// radial. Zero has no direction, so the axes stay as they are.
Complex acrossOf(Complex measured) {
  const double size = magnitude(measured);
  return size > 0 ? std::conj(measured) / size : Complex(1.0, 0.0);
}

// sigma = magnitude * max(roughness, typical roughness).
std::vector<double> sigmaOf(const std::vector<double>& magnitude,
                            const std::vector<double>& roughness, double typical) {
  std::vector<double> sigma(magnitude.size());
  for (std::size_t i = 0; i < sigma.size(); ++i) {
    // The typical roughness is a floor, so a stretch that happens to be quiet does not dominate
    // the fit. The tiny second floor keeps 1 / sigma finite where the magnitude is zero.
    sigma[i] = std::max(magnitude[i] * std::max(roughness[i], typical), 1e-300);
  }
  return sigma;
}

}  // namespace

// Standard deviation of normal noise of zero mean, from the median of the squares, so a few wild
// values hardly move it: {1, -1, 100} gives sqrt(1 / 0.455) = 1.48, however large the third is. An
// empty list gives 0.
double robustScale(std::vector<double> values) {
  for (double& v : values) v *= v;
  return std::sqrt(median(std::move(values)) / kMedianOfSquare);
}

namespace {

// A third difference of white noise has twenty times its variance.
const double kTwentyfold = std::sqrt(20.0);

// The first of the four points whose third difference stands for point i.
std::size_t thirdDifferenceStart(std::size_t i, std::size_t n) {
  // Point i is the second of its four where there is room; at the ends the four are shifted
  // inward. With n = 10, points 0, 5 and 9 start at 0, 4 and 6. Needs n of at least 4, as the
  // subtraction is unsigned.
  return std::min(i == 0 ? 0 : i - 1, n - 4);
}

}  // namespace

std::vector<double> relativeRoughness(const std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<double> z(n);
  // Differences of logarithms are relative changes, so the result needs no division by the
  // magnitude. The floor keeps the logarithm of a zero finite.
  auto ln = [&](std::size_t k) { return std::log(std::max(std::fabs(values[k]), 1e-300)); };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = thirdDifferenceStart(i, n);
    // A third difference cancels any trend up to a parabola and leaves mostly noise. Its
    // coefficients squared add up to 1 + 9 + 9 + 1 = 20, so the division brings it back to the
    // sigma of a single point.
    z[i] = (ln(a) - 3.0 * ln(a + 1) + 3.0 * ln(a + 2) - ln(a + 3)) / kTwentyfold;
  }
  return localScale(z, kRoughnessNeighbours);
}

Roughness roughnessOf(const WindowData& data) {
  const std::vector<Complex>& m = data.measured;
  const std::size_t n = m.size();
  Roughness r;
  if (data.magnitudeOnly) {
    std::vector<double> magnitude(n);
    for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::abs(m[i]);
    r.radial = relativeRoughness(magnitude);
    r.typical.radial = std::max(median(r.radial), kNoiseless);
    // The tangential roughness stays empty here, so it may be read only when phases are fitted
    // too.
    return r;
  }
  std::vector<double> radial(n), tangential(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = thirdDifferenceStart(i, n);
    const double magnitude = std::max(std::abs(m[i]), 1e-300);
    // The same third difference on the complex values, turned to the direction of point i and
    // divided by its size, so that both parts are fractions of the magnitude.
    const Complex d = (m[a] - 3.0 * m[a + 1] + 3.0 * m[a + 2] - m[a + 3]) * acrossOf(m[i]) /
                      (magnitude * kTwentyfold);
    radial[i] = d.real();
    tangential[i] = d.imag();
  }
  r.radial = localScale(radial, kRoughnessNeighbours);
  r.typical.radial = std::max(median(r.radial), kNoiseless);
  r.tangential = localScale(tangential, kRoughnessNeighbours);
  r.typical.tangential = std::max(median(r.tangential), kNoiseless);
  return r;
}

namespace {

// The measured magnitude that the noise before any fit is relative to at
// point i: the median of its own and its two neighbours', so that one wild
// point does not set its own weight.
double measuredBase(const WindowData& data, std::size_t i) {
  const std::size_t n = data.measured.size();
  const double a = std::abs(data.measured[i == 0 ? i : i - 1]), b = std::abs(data.measured[i]),
               c = std::abs(data.measured[i + 1 < n ? i + 1 : i]);
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

NoiseModel initialNoise(const WindowData& data, const Roughness& roughness) {
  const std::size_t n = data.measured.size();
  NoiseModel noise;
  noise.base.resize(n);
  for (std::size_t i = 0; i < n; ++i) noise.base[i] = measuredBase(data, i);
  noise.radialSigma = data.magnitudeOnly
                          ? std::vector<double>(n, 1.0)
                          : sigmaOf(noise.base, roughness.radial, roughness.typical.radial);
  if (!data.magnitudeOnly) {
    noise.tangentialSigma = sigmaOf(noise.base, roughness.tangential, roughness.typical.tangential);
  }
  return noise;
}

namespace {

// An impedance's noise, relative to |Z|, sqrt(a^2 + (b g)^2) with
// g = |Z - Z0| |Z + Z0| / (2 Z0 |Z|): a the part relative to |Z| (an
// impedance analyser's), b that of a reflection's trace noise carried through
// Z = Z0 (1 + G) / (1 - G), whose size dZ = |Z + Z0|^2 / (2 Z0) dG grows as
// |Z|^2 far above Z0. Both from the residuals, in bins of g.
constexpr std::size_t kNoiseBins = 8;
constexpr std::size_t kPointsPerNoiseBin = 20;
// The median of |r|^2 / sigma^2 for r complex normal.
constexpr double kMedianOfComplexSquare = 1.3862943611198906;  // 2 ln 2
// Where the noise expected is above this share of |Z|, an impedance converted
// from a reflection is biased by about its square (the conversion is not
// linear over the noise): those points weigh nothing.
constexpr double kImpedanceLostInNoise = 0.15;
constexpr double kWeightless = 1e6;

double reflectionGain(Complex z, double z0) {
  return std::abs(z - z0) * std::abs(z + z0) / (2.0 * z0 * std::max(std::abs(z), 1e-300));
}

// a^2 and b^2 >= 0 that best give each bin's variance s (relatively).
std::pair<double, double> varianceTerms(const std::vector<double>& g2,
                                        const std::vector<double>& s) {
  // Least squares of (A + B g^2) / s = 1, then with either term alone when
  // the other comes out negative.
  double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const double u = 1.0 / s[k], v = g2[k] / s[k];
    s11 += u * u, s12 += u * v, s22 += v * v, r1 += u, r2 += v;
  }
  const double det = s11 * s22 - s12 * s12;
  double a = det > 0 ? (r1 * s22 - r2 * s12) / det : -1,
         b = det > 0 ? (r2 * s11 - r1 * s12) / det : -1;
  if (a >= 0 && b >= 0) return {a, b};
  const double aAlone = s11 > 0 ? r1 / s11 : 0, bAlone = s22 > 0 ? r2 / s22 : 0;
  double costA = 0, costB = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    costA += std::pow(aAlone / s[k] - 1.0, 2);
    costB += std::pow(bAlone * g2[k] / s[k] - 1.0, 2);
  }
  return costA <= costB ? std::pair{aAlone, 0.0} : std::pair{0.0, bAlone};
}

// Each point's sigma of an impedance fitted by `model`, from its residuals;
// empty when too few points to tell the two terms apart.
std::vector<double> impedanceSigma(const WindowData& data, const std::vector<Complex>& model) {
  const std::size_t n = data.measured.size();
  const double z0 = data.frame.z0Ohm;
  std::vector<std::pair<double, double>> points;  // g^2, relative |r|^2
  for (std::size_t i = 0; i < n; ++i) {
    if (data.leftOut[i]) continue;
    const double size = std::max(std::abs(model[i]), 1e-300);
    const double r = data.magnitudeOnly ? std::abs(data.measured[i]) - size
                                        : std::abs(data.measured[i] - model[i]);
    points.emplace_back(std::pow(reflectionGain(model[i], z0), 2), std::pow(r / size, 2));
  }
  const std::size_t bins = std::min(kNoiseBins, points.size() / kPointsPerNoiseBin);
  if (bins < 2) return {};
  std::sort(points.begin(), points.end());
  std::vector<double> g2(bins), s(bins);
  const double toVariance = data.magnitudeOnly ? kMedianOfSquare : kMedianOfComplexSquare;
  for (std::size_t k = 0; k < bins; ++k) {
    const std::size_t first = k * points.size() / bins, end = (k + 1) * points.size() / bins;
    std::vector<double> gs, rs;
    for (std::size_t i = first; i < end; ++i) {
      gs.push_back(points[i].first);
      rs.push_back(points[i].second);
    }
    g2[k] = median(gs);
    s[k] = std::max(median(rs) / toVariance, 1e-300);
  }
  const auto [a, b] = varianceTerms(g2, s);
  std::vector<double> sigma(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double size = std::abs(model[i]), g = reflectionGain(model[i], z0);
    const double relative = std::sqrt(a + b * g * g);
    sigma[i] = std::max(size * (relative > kImpedanceLostInNoise ? kWeightless : relative), 1e-300);
  }
  return sigma;
}

// Each fitted point's residual relative to the response (magnitude: of the
// model at every point), along it and across it: how well the model follows
// them. Across is empty when only magnitudes are fitted.
struct RelativeResiduals {
  std::vector<double> radial, tangential;
};

RelativeResiduals relativeResiduals(const WindowData& data, const std::vector<Complex>& model,
                                    const std::vector<double>& magnitude) {
  const std::size_t used =
      static_cast<std::size_t>(std::count(data.leftOut.begin(), data.leftOut.end(), false));
  RelativeResiduals residuals;
  residuals.radial.reserve(used);
  residuals.tangential.reserve(data.magnitudeOnly ? 0 : used);
  for (std::size_t i = 0; i < data.measured.size(); ++i) {
    if (data.leftOut[i]) continue;
    if (data.magnitudeOnly) {
      residuals.radial.push_back((magnitude[i] - std::abs(data.measured[i])) / magnitude[i]);
    } else {
      const Complex d = (model[i] - data.measured[i]) * acrossOf(data.measured[i]) / magnitude[i];
      residuals.radial.push_back(d.real());
      residuals.tangential.push_back(d.imag());
    }
  }
  return residuals;
}

}  // namespace

NoiseModel noiseFromResiduals(const WindowData& data, const Roughness& roughness,
                              const std::vector<Complex>& model) {
  const std::size_t n = data.measured.size();
  std::vector<double> magnitude(n);
  for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::max(std::abs(model[i]), 1e-300);
  RelativeResiduals residuals = relativeResiduals(data, model, magnitude);
  NoiseModel noise;
  noise.scale.radial = robustScale(std::move(residuals.radial));
  // The noise follows the larger of the response and the measured value: a
  // model passing under the data (a dip where the data has none) does not
  // make those points count more.
  for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::max(magnitude[i], measuredBase(data, i));
  noise.radialSigma = data.magnitudeOnly
                          ? std::vector<double>(n, 1.0)
                          : sigmaOf(magnitude, roughness.radial, roughness.typical.radial);
  if (!data.magnitudeOnly) {
    noise.scale.tangential = robustScale(std::move(residuals.tangential));
    noise.tangentialSigma = sigmaOf(magnitude, roughness.tangential, roughness.typical.tangential);
  }
  if (data.frame.fixture == Fixture::Impedance) {
    std::vector<double> sigma = impedanceSigma(data, model);
    if (!sigma.empty()) {
      if (!data.magnitudeOnly) noise.tangentialSigma = sigma;
      noise.radialSigma = std::move(sigma);
    }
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
      // The tangential weight is already zero from the assign above.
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
  // A complex point gives two residuals, radial and tangential: 100 points with 4 left out count
  // 192, or 96 when only magnitudes are fitted.
  return used * (data_.magnitudeOnly ? 1 : 2);
}

// Must form the same residuals as forEachResidual: the descent compares this sum at a trial step
// with the one normalEquations returned. It does without derivatives, as a rejected trial needs
// none.
double WeightedResiduals::cost(const Unknowns& p) const {
  double sum = 0;
  const std::size_t n = data_.measured.size();
  const std::vector<Complex> response = sweepValues(map_, p, data_.frequencyHz);
  for (std::size_t i = 0; i < n; ++i) {
    if (data_.leftOut[i]) continue;
    const Complex t = response[i];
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

// Calls add(r, gradient of r) for every residual at p.
template <typename Add>
void forEachResidual(const WindowData& data, const UnknownsMap& map, const Unknowns& p,
                     const std::vector<Complex>& across,
                     const std::vector<double>& measuredMagnitude,
                     const std::vector<double>& radialWeight,
                     const std::vector<double>& tangentialWeight, Add add) {
  Unknowns row, rowTangential;
  const auto point = [&](std::size_t i, const ResponseAndDerivatives& e) {
    if (data.leftOut[i]) return;
    if (data.magnitudeOnly) {
      const double size = magnitude(e.value);
      const double w = radialWeight[i];
      const Complex toward = std::conj(e.value) / size;
      for (int k = 0; k < kUnknownCount; ++k) row[k] = (toward * e.derivative[k]).real() * w;
      add((size - measuredMagnitude[i]) * w, row);
      return;
    }
    const Complex d = (e.value - data.measured[i]) * across[i];
    const double wr = radialWeight[i], wt = tangentialWeight[i];
    for (int k = 0; k < kUnknownCount; ++k) {
      const Complex dk = e.derivative[k] * across[i];
      row[k] = dk.real() * wr;
      rowTangential[k] = dk.imag() * wt;
    }
    add(d.real() * wr, row);
    add(d.imag() * wt, rowTangential);
  };
  // Every point in sweep order, left out or not: a stepped sweep carries the
  // crystal's state through them all.
  forEachSweepResponse(map, p, data.frequencyHz, point);
}

double WeightedResiduals::normalEquations(const Unknowns& p, NormalMatrix& jtj,
                                          Unknowns& jtr) const {
  jtj.setZero();
  jtr.setZero();
  double sum = 0;
  forEachResidual(data_, map_, p, across_, measuredMagnitude_, radialWeight_, tangentialWeight_,
                  [&](double r, const Unknowns& row) {
                    // The lower triangle alone, once a residual; mirrored below.
                    jtj.selfadjointView<Eigen::Lower>().rankUpdate(row);
                    jtr += r * row;
                    sum += r * r;
                  });
  jtj.triangularView<Eigen::StrictlyUpper>() = jtj.transpose().eval();
  return sum;
}

// Like J^T J, but with each outer product multiplied by its squared residual, the form of the
// middle matrix in a sandwich covariance. Where squared weighted residuals are near 1 it comes
// close to J^T J; where they are larger, those points add more.
NormalMatrix WeightedResiduals::residualSpread(const Unknowns& p) const {
  NormalMatrix spread = NormalMatrix::Zero();
  forEachResidual(data_, map_, p, across_, measuredMagnitude_, radialWeight_, tangentialWeight_,
                  [&](double r, const Unknowns& row) {
                    spread.noalias() += (r * r) * (row * row.transpose());
                  });
  return spread;
}

}  // namespace xtalfit::detail
