#include "xtalfit/fit/classic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "crystal/pi.h"
#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/message_values.h"

namespace xtalfit::detail {

namespace {

using xtal::kTwoPi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool transmission(Fixture fixture) { return fixture == Fixture::Series || fixture == Fixture::Pi; }

// Median of the five values around each point (fewer at the ends): isolated
// spikes do not make a peak or a dip.
std::vector<double> medianOfFive(const std::vector<double>& values) {
  std::vector<double> smoothed(values.size());
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = i < 2 ? 0 : i - 2;
    const std::size_t last = std::min(n - 1, i + 2);
    double window[5];
    std::size_t count = 0;
    for (std::size_t j = first; j <= last; ++j) window[count++] = values[j];
    std::nth_element(window, window + count / 2, window + count);
    smoothed[i] = window[count / 2];
  }
  return smoothed;
}

// The frequency of an extreme at index i, from a parabola through its
// neighbours when they bracket it.
double refinedFrequency(const std::vector<double>& f, const std::vector<double>& g, std::size_t i) {
  if (i == 0 || i + 1 >= g.size()) return f[i];
  const double left = g[i - 1], mid = g[i], right = g[i + 1];
  const double curvature = left - 2.0 * mid + right;
  if (curvature == 0.0) return f[i];
  const double shift = 0.5 * (left - right) / curvature;  // in steps, within +-0.5
  if (!(std::fabs(shift) <= 0.5)) return f[i];
  const double step = shift < 0 ? f[i] - f[i - 1] : f[i + 1] - f[i];
  return f[i] + shift * step;
}

// Where g crosses `level` between points i and i + 1, linearly.
double crossing(const std::vector<double>& f, const std::vector<double>& g, std::size_t i,
                double level) {
  const double t = (level - g[i]) / (g[i + 1] - g[i]);
  return f[i] + std::clamp(t, 0.0, 1.0) * (f[i + 1] - f[i]);
}

// The index of the largest raw value within two points of index i.
std::size_t rawExtreme(const std::vector<double>& g, std::size_t i, bool largest) {
  const std::size_t first = i < 2 ? 0 : i - 2;
  const std::size_t last = std::min(g.size() - 1, i + 2);
  std::size_t best = i;
  for (std::size_t j = first; j <= last; ++j) {
    if (largest ? g[j] > g[best] : g[j] < g[best]) best = j;
  }
  return best;
}

// The response at frequency x, linearly between the points around it.
double interpolated(const std::vector<double>& f, const std::vector<double>& g, double x) {
  const auto above = std::lower_bound(f.begin(), f.end(), x);
  if (above == f.begin()) return g.front();
  if (above == f.end()) return g.back();
  const std::size_t i = static_cast<std::size_t>(above - f.begin());
  const double t = (x - f[i - 1]) / (f[i] - f[i - 1]);
  return g[i - 1] + t * (g[i] - g[i - 1]);
}

// A trail starts within this many -3 dB widths of fs, exceeds its mirror
// image by this factor, and runs on for at least this many widths; it reaches
// from the peak for as long as the response stays this factor above its
// mirror, a few points below it (the beat of the ringing) not ending it.
constexpr double kTrailStartBandwidths = 2.0;
constexpr double kTrailRatio = 1.5;
constexpr double kTrailMinimumBandwidths = 2.0;
constexpr double kTrailExtentRatio = 1.1;
constexpr std::size_t kTrailGap = 5;
constexpr double kTrailSigmas = 4.0;

// The trail on one side of the peak: direction +1 above fs, -1 below.
std::optional<Trail> trailOnSide(const std::vector<double>& f, const std::vector<double>& g,
                                 const std::vector<double>& noise, const ResonanceFeatures& r,
                                 int direction) {
  const double fs = r.peakHz, bandwidth = r.bandwidthHz;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(f.size());
  bool open = false, strong = false;
  std::size_t first = 0, last = 0, quiet = 0;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(r.peakIndex) + direction; i >= 0 && i < n;
       i += direction) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double mirror = 2.0 * fs - f[k];
    if (mirror < f.front() || mirror > f.back()) break;
    const double image = interpolated(f, g, mirror);
    const double ratio = g[k] / image;
    // Beyond the noise of both points, as well as by the ratio.
    const bool significant = g[k] - image > kTrailSigmas * noise[k] * g[k];
    const bool near = std::fabs(f[k] - fs) <= kTrailStartBandwidths * bandwidth;
    strong = strong || (near && ratio > kTrailRatio && significant);
    if (ratio > kTrailExtentRatio && significant) {
      if (!open) first = k;
      open = true;
      last = k;
      quiet = 0;
    } else if (!open && !near) {
      break;
    } else if (open && ++quiet > kTrailGap) {
      // A stretch that never became strong is no trail; one may still
      // start further on, within reach of fs.
      if (strong || !near) break;
      open = false;
      quiet = 0;
    }
  }
  if (!strong || !open || std::fabs(f[last] - fs) < kTrailMinimumBandwidths * bandwidth) {
    return std::nullopt;
  }
  return Trail{std::min(first, last), std::max(first, last)};
}

// A second peak stands this far from fs in -3 dB widths, is the highest
// point within this many points, and rises by this factor and this many times
// its noise above the lower of the valleys either side of it.
constexpr double kSecondPeakGuardBandwidths = 5.0;
constexpr std::size_t kSecondPeakReach = 3;
constexpr double kSecondPeakProminence = 1.4;
constexpr double kSecondPeakSigmas = 10.0;

ClassicEstimate unknownEstimate(const char* method) {
  return {method, kNaN, kNaN, kNaN, kNaN, kNaN};
}

void motionalFromQ(ClassicEstimate& e, double q) {
  const double omega = kTwoPi * e.fsHz;
  e.l1H = q * e.r1Ohm / omega;
  e.c1F = 1.0 / (omega * omega * e.l1H);
}

// R1 from the peak of the conductance-like quantity.
double r1FromPeak(const WindowData& data, double peak) {
  if (!data.magnitudeOnly) return 1.0 / peak;
  if (!transmission(data.frame.fixture) || !(peak < 1.0)) return kNaN;
  return loopResistance(data.frame) * (1.0 / peak - 1.0);
}

// The capacitance the crystal shows at the window's lowest frequency.
double capacitanceAtLowEdge(const WindowData& data) {
  const double omega = kTwoPi * data.frequencyHz.front();
  const Complex m = data.measured.front();
  if (!data.magnitudeOnly) {
    const Complex y = 1.0 / impedanceFromResponse(data.frame, m);
    return y.imag() / omega;
  }
  if (!transmission(data.frame.fixture) || !(std::abs(m) < 1.0)) return kNaN;
  const double reactance = loopResistance(data.frame) * std::sqrt(1.0 / std::norm(m) - 1.0);
  return 1.0 / (omega * reactance);
}

// The -3 dB method: on a transmission fixture the width of the peak of |S21|,
// that of the crystal loaded by the fixture's resistance; otherwise the width
// of the peak of |Y|, the crystal's own.
ClassicEstimate bandwidthEstimate(const WindowData& data, const ResonanceFeatures& features) {
  ClassicEstimate e = unknownEstimate(kClassicBandwidth3Db);
  e.fsHz = features.peakHz;
  if (transmission(data.frame.fixture)) {
    WindowData magnitudes = data;
    magnitudes.magnitudeOnly = true;
    const ResonanceFeatures peak = findResonance(magnitudes);
    e.fsHz = peak.peakHz;
    e.r1Ohm = r1FromPeak(magnitudes, peak.peakValue);
    if (std::isfinite(e.r1Ohm) && e.r1Ohm > 0) {
      const double loop = loopResistance(data.frame);
      motionalFromQ(e, peak.peakHz / peak.bandwidthHz * (e.r1Ohm + loop) / e.r1Ohm);
    }
    return e;
  }
  e.r1Ohm = r1FromPeak(data, features.peakValue);
  if (!data.magnitudeOnly) motionalFromQ(e, features.peakHz / features.bandwidthHz);
  return e;
}

// The crystal's impedance at every point of the window, in parts.
struct ImpedanceParts {
  std::vector<double> reactance, resistance, phase;
};

ImpedanceParts impedancePartsOf(const WindowData& data) {
  const std::size_t n = data.frequencyHz.size();
  ImpedanceParts parts{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const Complex z = impedanceFromResponse(data.frame, data.measured[i]);
    parts.reactance[i] = z.imag();
    parts.resistance[i] = z.real();
    parts.phase[i] = std::arg(z);
  }
  return parts;
}

// The point after which the reactance rises through 0, the one nearest the
// peak; none when it does not.
std::optional<std::size_t> reactanceZeroNear(const std::vector<double>& reactance,
                                             std::size_t peakIndex) {
  const std::size_t n = reactance.size();
  for (std::size_t d = 0; d < n; ++d) {
    for (std::size_t i : {peakIndex - std::min(d, peakIndex), peakIndex + d}) {
      if (i + 1 < n && reactance[i] <= 0.0 && reactance[i + 1] > 0.0) return i;
    }
  }
  return std::nullopt;
}

// The frequencies where the phase crosses -45 degrees below the zero after k,
// and +45 degrees above it (before the dip); none where it does not.
std::pair<std::optional<double>, std::optional<double>> phase45Crossings(
    const std::vector<double>& f, const std::vector<double>& phase, std::size_t k,
    std::optional<std::size_t> dipIndex) {
  const double quarter = std::atan(1.0);
  std::optional<double> lower, upper;
  for (std::size_t i = k + 1; i-- > 0;) {
    if (phase[i] <= -quarter) {
      lower = crossing(f, phase, i, -quarter);
      break;
    }
  }
  for (std::size_t i = k; i + 1 < f.size(); ++i) {
    if (phase[i + 1] >= quarter) {
      upper = crossing(f, phase, i, quarter);
      break;
    }
    if (dipIndex && i + 1 >= *dipIndex) break;
  }
  return {lower, upper};
}

ClassicEstimate phaseEstimate(const WindowData& data, const ResonanceFeatures& features) {
  ClassicEstimate e = unknownEstimate(kClassicPhase45);
  if (data.magnitudeOnly) return e;
  const std::vector<double>& f = data.frequencyHz;
  const ImpedanceParts z = impedancePartsOf(data);
  const std::optional<std::size_t> zero = reactanceZeroNear(z.reactance, features.peakIndex);
  if (!zero) return e;
  const std::size_t k = *zero;
  const double t = -z.reactance[k] / (z.reactance[k + 1] - z.reactance[k]);
  e.fsHz = f[k] + t * (f[k + 1] - f[k]);
  e.r1Ohm = z.resistance[k] + t * (z.resistance[k + 1] - z.resistance[k]);
  const auto [lower, upper] = phase45Crossings(f, z.phase, k, features.dipIndex);
  if (lower && upper && *upper > *lower && e.r1Ohm > 0) {
    motionalFromQ(e, e.fsHz / (*upper - *lower));
  }
  return e;
}

ClassicEstimate resonancePairEstimate(const WindowData& data, const ResonanceFeatures& features) {
  ClassicEstimate e = unknownEstimate(kClassicFsFp);
  e.fsHz = features.peakHz;
  e.r1Ohm = r1FromPeak(data, features.peakValue);
  const double fLow = data.frequencyHz.front();
  const double cLow = capacitanceAtLowEdge(data);
  if (!features.dipIndex || !(cLow > 0) || !(fLow < e.fsHz)) return e;
  // fp^2 = fs^2 (1 + C1/C0), and below fs the motional arm adds C1 / (1 - (f/fs)^2)
  // to the capacitance C0 seen at the edge.
  const double ratio = (features.dipHz / e.fsHz) * (features.dipHz / e.fsHz) - 1.0;
  const double u = fLow / e.fsHz;
  e.c0F = cLow / (1.0 + ratio / (1.0 - u * u));
  e.c1F = ratio * e.c0F;
  const double omega = kTwoPi * e.fsHz;
  e.l1H = 1.0 / (omega * omega * e.c1F);
  return e;
}

}  // namespace

double conductanceLikeOf(const WindowData& data, Complex m) {
  const double magnitude = std::max(std::abs(m), 1e-300);
  if (!data.magnitudeOnly) {
    return 1.0 / std::max(std::abs(impedanceFromResponse(data.frame, m)), 1e-300);
  }
  switch (data.frame.fixture) {
    case Fixture::Series:
    case Fixture::Pi:
      return magnitude;
    case Fixture::Shunt:
    case Fixture::Impedance:
      return 1.0 / magnitude;
    case Fixture::Reflection:
      return 1.0 - magnitude;
  }
  return magnitude;
}

std::vector<double> conductanceLike(const WindowData& data) {
  std::vector<double> g(data.measured.size());
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = conductanceLikeOf(data, data.measured[i]);
  return g;
}

namespace {

// The point where the smoothed quantity peaks; a FitError when the peak lies
// on the window's edge or does not stand out of the rest (where: the window).
std::size_t peakOf(const std::vector<double>& smooth, const std::string& where) {
  const std::size_t n = smooth.size();
  const std::size_t peak =
      static_cast<std::size_t>(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
  if (peak == 0 || peak + 1 == n) {
    throw FitError("no resonance in " + where + ": the strongest response lies on its edge");
  }
  std::vector<double> sorted = smooth;
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  if (!(smooth[peak] > 2.0 * sorted[n / 2])) {
    throw FitError("no resonance in " + where + ": no peak stands out of the sweep");
  }
  return peak;
}

// The -3 dB width of the peak of r, between the crossings of the smoothed
// quantity each side of it (above, before the dip); NaN when one is not
// reached.
double bandwidthOf(const std::vector<double>& f, const std::vector<double>& smooth,
                   const ResonanceFeatures& r) {
  const double level = r.peakValue / std::sqrt(2.0);
  std::optional<double> lower, upper;
  for (std::size_t i = r.peakIndex; i-- > 0;) {
    if (smooth[i] < level) {
      lower = crossing(f, smooth, i, level);
      break;
    }
  }
  const std::size_t end = r.dipIndex ? *r.dipIndex : f.size() - 1;
  for (std::size_t i = r.peakIndex; i < end; ++i) {
    if (smooth[i + 1] < level) {
      upper = crossing(f, smooth, i, level);
      break;
    }
  }
  return lower && upper && *upper > *lower ? *upper - *lower
                                           : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

ResonanceFeatures findResonance(const WindowData& data) {
  const std::vector<double>& f = data.frequencyHz;
  const std::size_t n = f.size();
  const std::vector<double> g = conductanceLike(data);
  const std::vector<double> smooth = medianOfFive(g);
  const std::size_t peak = peakOf(smooth, frequencyRangeText(f.front(), f.back()));

  ResonanceFeatures r;
  r.peakIndex = rawExtreme(g, peak, true);
  r.peakHz = refinedFrequency(f, g, r.peakIndex);
  r.peakValue = g[r.peakIndex];
  const std::size_t dip = static_cast<std::size_t>(
      std::min_element(smooth.begin() + peak + 1, smooth.end()) - smooth.begin());
  if (dip + 1 < n) {
    r.dipIndex = rawExtreme(g, dip, false);
    r.dipHz = refinedFrequency(f, g, *r.dipIndex);
  }
  r.bandwidthHz = bandwidthOf(f, smooth, r);
  return r;
}

std::optional<Trail> findTrail(const WindowData& data, const ResonanceFeatures& features,
                               const std::vector<double>& relativeNoise) {
  if (!std::isfinite(features.bandwidthHz)) return std::nullopt;
  const std::vector<double> g = medianOfFive(conductanceLike(data));
  const std::vector<double>& f = data.frequencyHz;
  if (auto above = trailOnSide(f, g, relativeNoise, features, +1)) return above;
  return trailOnSide(f, g, relativeNoise, features, -1);
}

std::optional<double> findSecondPeak(const WindowData& data, const ResonanceFeatures& features,
                                     const std::vector<double>& relativeNoise) {
  if (!std::isfinite(features.bandwidthHz)) return std::nullopt;
  const std::vector<double>& f = data.frequencyHz;
  const std::vector<double> g = medianOfFive(conductanceLike(data));
  const std::size_t n = g.size();
  const std::size_t main = features.peakIndex;
  // The valleys of every point, in one pass each way: the lowest value from
  // the point to the main peak (that excluded), and from the point to the
  // window's edge beyond it.
  std::vector<double> towardMain(g), away(g);
  for (std::size_t i = main + 2; i < n; ++i) towardMain[i] = std::min(g[i], towardMain[i - 1]);
  for (std::size_t i = main > 0 ? main - 1 : 0; i-- > 0;) {
    towardMain[i] = std::min(g[i], towardMain[i + 1]);
  }
  for (std::size_t i = 1; i < main; ++i) away[i] = std::min(g[i], away[i - 1]);
  for (std::size_t i = n - 1; i-- > main + 1;) away[i] = std::min(g[i], away[i + 1]);
  const double guard = kSecondPeakGuardBandwidths * features.bandwidthHz;
  std::optional<double> found;
  double strongest = 0;
  for (std::size_t i = kSecondPeakReach; i + kSecondPeakReach < n; ++i) {
    if (std::fabs(f[i] - features.peakHz) <= guard || data.leftOut[i]) continue;
    bool top = true;
    for (std::size_t j = i - kSecondPeakReach; j <= i + kSecondPeakReach && top; ++j) {
      top = g[j] <= g[i];
    }
    if (!top) continue;
    const double valley = std::max(towardMain[i], away[i]);
    const bool prominent = g[i] > kSecondPeakProminence * valley &&
                           g[i] - valley > kSecondPeakSigmas * relativeNoise[i] * g[i];
    if (prominent && g[i] / valley > strongest) {
      strongest = g[i] / valley;
      found = f[i];
    }
  }
  return found;
}

std::optional<Notch> findNotch(const WindowData& data, const ResonanceFeatures& features) {
  if (!features.dipIndex) return std::nullopt;
  const std::vector<double> g = conductanceLike(data);
  const std::vector<double>& f = data.frequencyHz;
  const std::size_t n = g.size();
  std::optional<std::size_t> lowest;
  for (std::size_t i = features.peakIndex + 1; i + 1 < n; ++i) {
    if (!data.leftOut[i] && (!lowest || g[i] < g[*lowest])) lowest = i;
  }
  if (!lowest || *lowest == 0 || !(g[*lowest] > 0) || !(g[*lowest] < g[n - 1])) {
    return std::nullopt;
  }
  const std::size_t k = *lowest;
  const double level = std::sqrt(g[k] * g[n - 1]);
  double first = f[k], last = f[k];
  for (std::size_t i = features.peakIndex + 1; i + 1 < n; ++i) {
    if (data.leftOut[i] || !(g[i] <= level)) continue;
    first = std::min(first, f[i]);
    last = std::max(last, f[i]);
  }
  const double step = 0.5 * (f[k + 1] - f[k - 1]);
  return Notch{k, f[k], std::max(last - first, step) / std::sqrt(12.0)};
}

std::vector<ClassicEstimate> classicEstimates(const WindowData& data,
                                              const ResonanceFeatures& features) {
  return {bandwidthEstimate(data, features), phaseEstimate(data, features),
          resonancePairEstimate(data, features)};
}

}  // namespace xtalfit::detail
