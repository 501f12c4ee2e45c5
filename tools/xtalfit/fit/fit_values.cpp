#include "xtalfit/fit/fit_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xtalfit::detail {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Parameters valuesOf(const Crystal& c) {
  return {seriesResonanceHz(c), parallelResonanceHz(c), c.r1Ohm, c.l1H, c.c1F, c.c0F,
          qualityFactor(c)};
}

// The residual of one point as the RMS counts it: of the complex value (of
// the magnitude when only magnitudes are fitted), relative to |Z| for an
// impedance.
double residualOf(const WindowData& data, std::size_t i, Complex model) {
  const Complex m = data.measured[i];
  double e = data.magnitudeOnly ? std::abs(model) - std::abs(m) : std::abs(model - m);
  if (data.frame.fixture == Fixture::Impedance) e /= std::abs(m);
  return e;
}

// The spread of a value whose derivatives by the unknowns are these terms
// (the others 0).
double spreadOf(const Descended& d, std::initializer_list<std::pair<Unknown, double>> terms) {
  Unknowns g = Unknowns::Zero();
  for (const auto& [k, value] : terms) g[k] = value;
  return sigmaAlong(d.covariance, g);
}

// The 1-sigma spreads of the values v the fit's unknowns give, by the
// covariance of the unknowns; C0 and fp from the notch where fp is held.
Parameters sigmasOf(const UnknownsMap& map, const Descended& d, const Parameters& v,
                    double heldFpSigmaHz) {
  const double dFs = 1e-6 * map.fsReferenceHz();  // d fs / d unknown
  const double ratio = v.c1F / v.c0F;
  const double fpShare = 0.5 * ratio / (1.0 + ratio);
  Parameters s;
  s.fsHz = spreadOf(d, {{kFs, dFs}});
  s.fpHz = spreadOf(
      d, {{kFs, v.fpHz / v.fsHz * dFs}, {kC1, v.fpHz * fpShare}, {kC0, -v.fpHz * fpShare}});
  s.r1Ohm = spreadOf(d, {{kR1, v.r1Ohm}});
  s.l1H = spreadOf(d, {{kFs, -2.0 * v.l1H / v.fsHz * dFs}, {kC1, -v.l1H}});
  s.c1F = spreadOf(d, {{kC1, v.c1F}});
  s.c0F = spreadOf(d, {{kC0, v.c0F}});
  if (map.heldFpHz() > 0) {
    // C0 = C1 fs^2 / (fp^2 - fs^2): from the fit's fs and C1, and the notch.
    const double fp = map.heldFpHz();
    const double fromFit = spreadOf(d, {{kFs, v.c0F * map.c0SlopeWithFs(v.fsHz)}, {kC1, v.c0F}});
    const double fromNotch = v.c0F * 2.0 * fp / ((fp - v.fsHz) * (fp + v.fsHz)) * heldFpSigmaHz;
    s.c0F = std::hypot(fromFit, fromNotch);
    s.fpHz = heldFpSigmaHz;
  } else if (!d.free[kC0]) {
    // Held, not fitted: nothing tells how far off it is, nor fp.
    s.c0F = kNaN;
    s.fpHz = kNaN;
  }
  s.q = spreadOf(d, {{kFs, -v.q / v.fsHz * dFs}, {kR1, -v.q}, {kC1, -v.q}});
  return s;
}

// An unknown on its bound is where the descent stopped, not a value the data
// tells: neither is anything made from it (the checks say which).
void dropOnBounds(const UnknownsMap& map, const UnknownMask& atBound, Parameters& s) {
  if (atBound[kFs]) s.fsHz = s.fpHz = s.l1H = s.q = s.c0F = kNaN;
  if (atBound[kR1]) s.r1Ohm = s.q = kNaN;
  if (atBound[kC1]) s.c1F = s.l1H = s.fpHz = s.q = kNaN;
  if (map.heldFpHz() > 0 && atBound[kC1]) s.c0F = kNaN;
}

}  // namespace

void reportValues(const UnknownsMap& map, const Descended& d, bool strays, double heldFpSigmaHz,
                  FitResult& result) {
  const Model model = map.modelOf(d.solution.p);
  result.model = model;
  result.value = valuesOf(model.crystal);
  result.sigma = sigmasOf(map, d, result.value, heldFpSigmaHz);
  dropOnBounds(map, d.solution.atBound, result.sigma);
  if (map.stepped()) result.dwellSigmaS = spreadOf(d, {{kDwell, model.dwellS}});

  result.straysFitted = strays;
  if (strays) {
    result.strays = model.strays;
    result.straysSigma.rsOhm = d.free[kRs] ? spreadOf(d, {{kRs, 1.0}}) : kNaN;
    result.straysSigma.cpF = d.free[kCp] ? spreadOf(d, {{kCp, 1e-12}}) : kNaN;
  } else {
    result.model.strays = {};
  }
}

void reportResiduals(const WindowData& data, const std::vector<Complex>& model, FitResult& result) {
  double all = 0, fitted = 0;
  std::size_t used = 0;
  result.leftOut.clear();
  for (std::size_t i = 0; i < model.size(); ++i) {
    const double e = residualOf(data, i, model[i]);
    all += e * e;
    if (!data.leftOut[i]) {
      fitted += e * e;
      ++used;
      continue;
    }
    const double f = data.frequencyHz[i];
    if (i > 0 && data.leftOut[i - 1]) {
      result.leftOut.back().highHz = f;
    } else {
      result.leftOut.push_back({f, f});
    }
  }
  result.pointsInWindow = model.size();
  result.pointsUsed = used;
  result.rms = std::sqrt(all / static_cast<double>(model.size()));
  result.rmsFitted = std::sqrt(fitted / static_cast<double>(std::max<std::size_t>(used, 1)));
}

}  // namespace xtalfit::detail
