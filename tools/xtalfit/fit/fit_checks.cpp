#include "xtalfit/fit/fit_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "xtalfit/fit/held_c0.h"
#include "xtalfit/fit/message_values.h"

namespace xtalfit::detail {

namespace {

// C0 known to better than this is reported without a word.
constexpr double kWeakC0 = 0.05;
// C0 and Cp correlated beyond this are told only as their sum.
constexpr double kTogether = 0.95;
// A fit whose residuals exceed the data's own scatter by this factor misses
// structure of the data.
constexpr double kPoorFit = 4.0;
// A resonance changing the response by less than this many times the noise
// is too weak to fit with confidence.
constexpr double kWeakResonance = 10.0;
// Relative roughness above which a point is lost in noise.
constexpr double kLostInNoise = 0.3;
// The model's peak may differ from the measured one by this share, and by
// this many times the noise there.
constexpr double kPeakHeight = 0.03;
constexpr double kPeakSigmas = 3.0;
// The residuals follow the noise model unless, in groups of the points by the
// noise the model expects of them (when that varies this much at least),
// their scale relative to it differs by more than this factor.
constexpr int kNoiseGroups = 4;
constexpr std::size_t kPointsPerNoiseGroup = 25;
constexpr double kNoiseVaries = 2.0;
constexpr double kNoiseModelMissed = 3.0;

using Said = std::optional<std::string>;

Said notConverged(const FitFacts& f) {
  if (f.d.solution.converged) return std::nullopt;
  return "the fit did not converge: the values are those of its last step";
}

Said uncertaintiesUntold(const FitFacts& f) {
  for (int k = 0; k < kUnknownCount; ++k) {
    if (f.d.free[k] && !std::isfinite(f.d.covariance(k, k))) {
      return "the uncertainties cannot be computed from this sweep: the values have no 1 sigma";
    }
  }
  return std::nullopt;
}

Said fsOnWindowEdge(const FitFacts& f) {
  if (!f.d.solution.atBound[kFs]) return std::nullopt;
  return "fs = " + frequencyText(f.result.value.fsHz) +
         " is at the edge of the window: the data there tells no resonance";
}

Said r1OnBound(const FitFacts& f) {
  if (!f.d.solution.atBound[kR1]) return std::nullopt;
  return "R1 = " + siText(f.result.value.r1Ohm, "ohm", 3) +
         " is at the fit's limit: the data does not tell it";
}

Said c1OnBound(const FitFacts& f) {
  if (!f.d.solution.atBound[kC1]) return std::nullopt;
  return "C1 = " + siText(f.result.value.c1F, "F", 3) +
         " is at the fit's limit: the data does not tell it, nor L1";
}

Said c0Implausible(const FitFacts& f) {
  if (plausibleC0(f.result.value.c0F)) return std::nullopt;
  return "C0 = " + siText(f.result.value.c0F, "F", 3) + " is physically implausible: outside " +
         plausibleC0Range().text;
}

Said c0Weak(const FitFacts& f) {
  const double c0 = f.result.value.c0F, sigma = f.result.sigma.c0F;
  if (!(sigma > kWeakC0 * c0)) return std::nullopt;
  return "C0 is weakly determined by the data: " + siText(c0, "F", 3) + " +- " +
         percentText(sigma / c0) + " (1 sigma)";
}

Said rsOnBound(const FitFacts& f) {
  if (!f.result.straysFitted || !f.d.solution.atBound[kRs]) return std::nullopt;
  return "Rs is at its limit, 0 ohm: the data shows none";
}

Said cpOnBound(const FitFacts& f) {
  if (!f.result.straysFitted || !f.d.solution.atBound[kCp]) return std::nullopt;
  return "Cp is at its limit, 0 F: the data shows none";
}

Said c0AndCpTogether(const FitFacts& f) {
  if (!f.result.straysFitted || !f.d.free[kCp] || !f.d.free[kC0]) return std::nullopt;
  const NormalMatrix& c = f.d.covariance;
  const double correlation = c(kC0, kCp) / std::sqrt(c(kC0, kC0) * c(kCp, kCp));
  if (!(std::fabs(correlation) > kTogether)) return std::nullopt;
  return "C0 and Cp are not told apart by the data: only their sum, " +
         siText(f.result.value.c0F + f.result.strays.cpF, "F", 4) + ", is determined";
}

Said fsOutsideWindow(const FitFacts& f) {
  const double fs = f.result.value.fsHz;
  if (!(fs < f.data.frequencyHz.front() || fs > f.data.frequencyHz.back())) return std::nullopt;
  return "fs = " + frequencyText(fs) + " lies outside the window";
}

Said fpAboveWindow(const FitFacts& f) {
  const double fp = f.result.value.fpHz;
  if (!(fp > f.data.frequencyHz.back())) return std::nullopt;
  return "fp = " + frequencyText(fp) + " lies above the window: C0 rests on the response below it";
}

// How far the resonance stands out of the noise: the largest difference the
// motional arm makes to the response, in units of the noise there.
Said weakResonance(const FitFacts& f) {
  const WindowData& data = f.data;
  const NoiseModel& noise = f.d.noise;
  Model withoutArm = f.result.model;
  withoutArm.crystal.r1Ohm = 1e18;
  std::vector<double> weighted;
  for (std::size_t i = 0; i < f.model.size(); ++i) {
    if (data.leftOut[i]) continue;
    weighted.push_back((std::abs(data.measured[i]) - std::abs(f.model[i])) / noise.radialSigma[i]);
  }
  const double scale = std::max(robustScale(weighted), 1e-300);
  double standout = 0;
  for (std::size_t i = 0; i < f.model.size(); ++i) {
    if (data.leftOut[i]) continue;
    const Complex off = responseOf(withoutArm, data.frequencyHz[i]);
    const double change = data.magnitudeOnly ? std::fabs(std::abs(f.model[i]) - std::abs(off))
                                             : std::abs(f.model[i] - off);
    standout = std::max(standout, change / (noise.radialSigma[i] * scale));
  }
  if (standout >= kWeakResonance) return std::nullopt;
  char text[200];
  std::snprintf(text, sizeof text,
                "the resonance barely stands out of the noise (%.1f times it at most): the "
                "values may be far off whatever their uncertainties say",
                standout);
  return std::string(text);
}

Said reflectionMirror(const FitFacts& f) {
  const Model& frame = f.data.frame;
  if (!f.data.magnitudeOnly || frame.fixture != Fixture::Reflection) return std::nullopt;
  const double r1 = f.result.value.r1Ohm;
  return "|S11| alone cannot tell R1 = " + siText(r1, "ohm", 4) +
         " from Z0^2 / R1 = " + siText(frame.z0Ohm * frame.z0Ohm / r1, "ohm", 4) +
         ": only the phase can";
}

Said secondResonance(const FitFacts& f) {
  const auto found = findSecondPeak(f.data, f.features, relativeRoughness(conductanceLike(f.data)));
  if (!found) return std::nullopt;
  return "a second resonance in the window, near " + frequencyText(*found) +
         ": the fit does not model it";
}

// Where the fixture's response dips at fp, the dip must stand out of the
// noise to tell fp.
Said noiseFloorAtFp(const FitFacts& f) {
  const Fixture fixture = f.data.frame.fixture;
  const std::vector<double>& hz = f.data.frequencyHz;
  const double fp = f.result.value.fpHz;
  if (fixture != Fixture::Series && fixture != Fixture::Pi) return std::nullopt;
  if (!(fp <= hz.back() && fp >= hz.front())) return std::nullopt;
  const std::size_t atFp =
      static_cast<std::size_t>(std::lower_bound(hz.begin(), hz.end(), fp) - hz.begin());
  if (!(f.roughness.radial[std::min(atFp, hz.size() - 1)] > kLostInNoise)) return std::nullopt;
  return std::string("noise floor reached near fp: |") + measuredName(fixture) +
         "| there is lost in noise, fp and C0 rest on the response around it";
}

// The model's fp against the notch the points show.
Said fpOffNotch(const FitFacts& f) {
  if (!std::isfinite(f.result.notchHz)) return std::nullopt;
  const Notch notch{0, f.result.notchHz, f.result.notchSigmaHz};
  const std::optional<double> fp = fpMissesNotch(f.result.model, notch);
  if (!fp) return std::nullopt;
  const double gap = *fp - f.result.value.fsHz;
  char text[240];
  std::snprintf(text, sizeof text,
                "the model's fp, %s, misses the measured notch at %s +- %s by %s (%.0f %% of fp - "
                "fs): C0 or a stray across the crystal is not what the model makes of it",
                frequencyText(*fp).c_str(), frequencyText(notch.hz).c_str(),
                siText(notch.sigmaHz, "Hz", 2).c_str(), siText(*fp - notch.hz, "Hz", 3).c_str(),
                100.0 * std::fabs(*fp - notch.hz) / gap);
  return std::string(text);
}

// How the quantity that peaks at fs is named.
std::string peakQuantity(const WindowData& data) {
  const std::string measured = measuredName(data.frame.fixture);
  if (!data.magnitudeOnly) return "|Y|";
  switch (data.frame.fixture) {
    case Fixture::Shunt:
    case Fixture::Impedance:
      return "1 / |" + measured + "|";
    case Fixture::Reflection:
      return "1 - |" + measured + "|";
    default:
      return "|" + measured + "|";
  }
}

// The height of the model's peak against the measured one, on the same
// points.
Said peakHeight(const FitFacts& f) {
  const double measured = f.features.peakValue;
  double modelled = 0;
  for (const Complex& value : f.model)
    modelled = std::max(modelled, conductanceLikeOf(f.data, value));
  const double noise = relativeRoughness(conductanceLike(f.data))[f.features.peakIndex] * measured;
  const double apart = modelled - measured;
  if (!(std::fabs(apart) > kPeakHeight * measured && std::fabs(apart) > kPeakSigmas * noise)) {
    return std::nullopt;
  }
  char text[240];
  std::snprintf(text, sizeof text, "the model's peak of %s, %.4g, is %.1f %% %s the measured %.4g",
                peakQuantity(f.data).c_str(), modelled, 100.0 * std::fabs(apart) / measured,
                apart > 0 ? "above" : "below", measured);
  std::string said = text;
  const double r1FromPeak = f.result.classic.empty() ? NAN : f.result.classic[0].r1Ohm;
  if (std::isfinite(r1FromPeak)) {
    said += ": R1 from the measured peak would be " + siText(r1FromPeak, "ohm", 3) +
            ", the fit's is " + siText(f.result.value.r1Ohm, "ohm", 3);
  }
  return said;
}

// Each point the fit weighs: the noise the model expects of it relative to
// its value, and its residuals in units of that noise.
struct Weighed {
  double expected;
  double residual;
};

std::vector<Weighed> weighedPoints(const FitFacts& f) {
  const WindowData& data = f.data;
  const NoiseModel& noise = f.d.noise;
  std::vector<Weighed> points;
  for (std::size_t i = 0; i < f.model.size(); ++i) {
    const double size = std::max(std::abs(f.model[i]), 1e-300);
    const double expected = noise.radialSigma[i] / size;
    if (data.leftOut[i] || !(expected <= kLostInNoise)) continue;
    if (data.magnitudeOnly) {
      points.push_back(
          {expected, (std::abs(f.model[i]) - std::abs(data.measured[i])) / noise.radialSigma[i]});
      continue;
    }
    const Complex across =
        std::conj(data.measured[i]) / std::max(std::abs(data.measured[i]), 1e-300);
    const Complex d = (f.model[i] - data.measured[i]) * across;
    points.push_back({expected, d.real() / noise.radialSigma[i]});
    points.push_back({expected, d.imag() / noise.tangentialSigma[i]});
  }
  return points;
}

// The residuals against the noise model that weighs them: in groups of the
// points by the noise expected of them, their scale relative to it should be
// the same.
Said noiseModelMissed(const FitFacts& f) {
  std::vector<Weighed> points = weighedPoints(f);
  if (points.size() < kNoiseGroups * kPointsPerNoiseGroup) return std::nullopt;
  std::sort(points.begin(), points.end(),
            [](const Weighed& a, const Weighed& b) { return a.expected < b.expected; });
  if (!(points.back().expected > kNoiseVaries * points.front().expected)) return std::nullopt;
  double lowest = HUGE_VAL, highest = 0, quietest = 0, loudest = 0;
  for (int g = 0; g < kNoiseGroups; ++g) {
    const std::size_t first = g * points.size() / kNoiseGroups;
    const std::size_t end = (g + 1) * points.size() / kNoiseGroups;
    std::vector<double> residuals;
    for (std::size_t i = first; i < end; ++i) residuals.push_back(points[i].residual);
    const double scale = robustScale(residuals);
    const double expected = points[(first + end) / 2].expected;
    if (scale < lowest) lowest = scale, quietest = expected;
    if (scale > highest) highest = scale, loudest = expected;
  }
  if (!(highest > kNoiseModelMissed * lowest)) return std::nullopt;
  char text[280];
  std::snprintf(text, sizeof text,
                "the residuals do not follow the noise model: against it they are %.1f times "
                "larger where it expects %s of the value than where it expects %s; the "
                "uncertainties measure that",
                highest / std::max(lowest, 1e-300), percentText(loudest).c_str(),
                percentText(quietest).c_str());
  return std::string(text);
}

Said poorFit(const FitFacts& f) {
  const Descended& d = f.d;
  const double missRadial = d.noise.scale.radial / f.roughness.typical.radial;
  const double missTangential =
      f.data.magnitudeOnly ? 0.0 : d.noise.scale.tangential / f.roughness.typical.tangential;
  const double miss = std::max(missRadial, missTangential);
  if (!(miss > kPoorFit)) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text,
                "poor fit: the residuals are %.0f times the scatter of the data, which holds "
                "more than the model",
                miss);
  return std::string(text);
}

struct Check {
  const char* code;
  Said (*check)(const FitFacts&);
};

// Every check of a finished fit, with its code, in the order the warnings are
// listed.
constexpr Check kChecks[] = {
    {"not_converged", notConverged},
    {"no_uncertainty", uncertaintiesUntold},
    {"fs_on_window_edge", fsOnWindowEdge},
    {"r1_on_bound", r1OnBound},
    {"c1_on_bound", c1OnBound},
    {"c0_implausible", c0Implausible},
    {"c0_weak", c0Weak},
    {"rs_on_bound", rsOnBound},
    {"cp_on_bound", cpOnBound},
    {"c0_cp_together", c0AndCpTogether},
    {"fs_outside_window", fsOutsideWindow},
    {"fp_above_window", fpAboveWindow},
    {"weak_resonance", weakResonance},
    {"r1_mirror", reflectionMirror},
    {"second_resonance", secondResonance},
    {"noise_floor_at_fp", noiseFloorAtFp},
    {"fp_off_notch", fpOffNotch},
    {"peak_height", peakHeight},
    {"noise_model", noiseModelMissed},
    {"poor_fit", poorFit},
};

}  // namespace

std::vector<Warning> checkFit(const FitFacts& facts) {
  std::vector<Warning> warnings;
  for (const Check& check : kChecks) {
    if (Said text = check.check(facts)) warnings.push_back({check.code, std::move(*text)});
  }
  return warnings;
}

}  // namespace xtalfit::detail
