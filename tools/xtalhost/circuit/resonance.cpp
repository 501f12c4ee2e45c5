#include "xtalhost/circuit/resonance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "crystal/pi.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

using xtal::kPi;
using xtal::kTwoPi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxBisections = 200;
constexpr int kMaxDoublings = 64;

double reactance(const Circuit& circuit, double f) { return impedance(circuit, f).imag(); }

double phase(const Circuit& circuit, double f) { return std::arg(impedance(circuit, f)); }

std::string hertz(double f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g Hz", f);
  return text;
}

// The point in [a, b] where `above` turns from false (at a) to true (at b),
// to the last bits of a double.
template <typename Above>
double bisect(Above above, double a, double b) {
  for (int i = 0; i < kMaxBisections; ++i) {
    const double middle = a + (b - a) / 2.0;
    if (!(middle > a && middle < b)) break;
    (above(middle) ? b : a) = middle;
  }
  return a + (b - a) / 2.0;
}

// The sign of the crystal's reactance at f, from its four values: with the
// motional arm's reactance Xm = 2 pi f L1 - 1/(2 pi f C1), the admittance
// between the pins is 1/(R1 + j Xm) + j 2 pi f C0, and the reactance is
// positive exactly where Xm - 2 pi f C0 (R1^2 + Xm^2) is. A handful of
// operations where the nodal solve takes a complex elimination: each run of
// a Monte Carlo bisects it some 90 times.
double reactanceSign(const xtal::Crystal& crystal, double f) {
  const double omega = kTwoPi * f;
  const double xm = omega * crystal.l1H - 1.0 / (omega * crystal.c1F);
  return xm - omega * crystal.c0F * (crystal.r1Ohm * crystal.r1Ohm + xm * xm);
}

Resonance crystalResonance(const xtal::Crystal& crystal) {
  const double fs = xtal::seriesResonanceHz(crystal);
  const double fp = xtal::parallelResonanceHz(crystal);
  if (!(std::isfinite(fs) && fs > 0.0 && std::isfinite(fp) && fp > fs)) {
    throw HostError("the resonance of these elements cannot be computed: fs " + hertz(fs) +
                    ", fp " + hertz(fp));
  }
  // Below fs and above fp the crystal is capacitive, between them inductive;
  // the zero-phase points lie within half the gap of the lossless ones unless
  // R1 damps the resonance away.
  const double gap = fp - fs;
  const double low = std::max(fs - gap / 2.0, fs / 2.0), middle = fs + gap / 2.0,
               high = fp + gap / 2.0;
  auto sign = [&](double f) { return reactanceSign(crystal, f); };
  const double xLow = sign(low), xMiddle = sign(middle), xHigh = sign(high);
  if (!(std::isfinite(xLow) && std::isfinite(xMiddle) && std::isfinite(xHigh))) {
    throw HostError("the resonance of these elements cannot be computed: the impedance near fs " +
                    hertz(fs) + " is not a finite number");
  }
  if (!(xLow < 0.0 && xMiddle > 0.0 && xHigh < 0.0)) {
    throw HostError("the phase between the pins does not cross 0 near fs " + hertz(fs) +
                    ": R1 damps the resonance away");
  }
  auto inductive = [&](double f) { return sign(f) > 0.0; };
  auto capacitive = [&](double f) { return sign(f) < 0.0; };
  return {bisect(inductive, low, middle), bisect(capacitive, middle, high), kNaN};
}

// The first point, walking from `from` by `factor` per step, where `beyond`
// holds, bisected to full precision; NaN when it does not hold before `limit`.
template <typename Beyond>
double walkAndBisect(Beyond beyond, double from, double limit, double factor) {
  double inside = from, step = from * 1e-12;
  const double direction = limit > from ? 1.0 : -1.0;
  for (int i = 0; i < kMaxDoublings; ++i, step *= factor) {
    const double outside = from + direction * step;
    if (direction * (outside - limit) >= 0.0) return kNaN;
    if (beyond(outside)) {
      return direction > 0 ? bisect(beyond, inside, outside)
                           : bisect([&](double f) { return !beyond(f); }, outside, inside);
    }
    inside = outside;
  }
  return kNaN;
}

}  // namespace

Resonance findResonance(const Circuit& circuit) {
  if (const std::optional<xtal::Crystal> crystal = crystalForm(circuit)) {
    return crystalResonance(*crystal);
  }
  const auto [low, high] = searchWindow(circuit);
  return scanResonance(circuit, low, high);
}

Resonance scanResonance(const Circuit& circuit, double low, double high) {
  if (!(low > 0.0 && high > low && std::isfinite(high))) {
    throw HostError("no frequencies to search between " + hertz(low) + " and " + hertz(high));
  }
  const double ratio = std::max(1.0 + 1e-5, std::pow(high / low, 1.0 / kMaxScanPoints));
  double fs = 0.0, before = low;
  bool wasInductive = reactance(circuit, low) > 0.0;
  for (int point = 1; point <= kMaxScanPoints && before < high; ++point) {
    const double at = std::min(before * ratio, high);
    const double x = reactance(circuit, at);
    if (fs == 0.0 && !wasInductive && x > 0.0) {
      fs = bisect([&](double f) { return reactance(circuit, f) > 0.0; }, before, at);
    } else if (fs != 0.0 && wasInductive && x < 0.0) {
      return {fs, bisect([&](double f) { return reactance(circuit, f) < 0.0; }, before, at), kNaN};
    }
    wasInductive = x > 0.0;
    before = at;
  }
  throw HostError("no series and parallel resonance between " + hertz(low) + " and " + hertz(high));
}

double qualityFactor(const Circuit& circuit, const Resonance& resonance) {
  const double fs = resonance.fs;
  const double degrees45 = kPi / 4.0;
  const double lower =
      walkAndBisect([&](double f) { return phase(circuit, f) < -degrees45; }, fs, fs / 2.0, 2.0);
  const double upper = walkAndBisect([&](double f) { return phase(circuit, f) > degrees45; }, fs,
                                     fs + (resonance.fp - fs) / 2.0, 2.0);
  return fs / (upper - lower);
}

double solvedLoadResonance(const Circuit& circuit, const Resonance& resonance,
                           double loadCapacitance) {
  if (loadCapacitance == 0.0) return resonance.fs;
  // The crystal's reactance rises from 0 at fs to its peak below fp; the load
  // is met where it equals 1/(2 pi f CL).
  auto beyondLoad = [&](double f) {
    return reactance(circuit, f) > 1.0 / (kTwoPi * f * loadCapacitance);
  };
  constexpr int kSteps = 256;
  double before = resonance.fs;
  for (int step = 1; step < kSteps; ++step) {
    const double at = resonance.fs + (resonance.fp - resonance.fs) * step / kSteps;
    if (beyondLoad(at)) return bisect(beyondLoad, before, at);
    before = at;
  }
  return kNaN;
}

std::pair<double, double> searchWindow(const Circuit& circuit) {
  double low = HUGE_VAL, high = 0.0;
  for (const Element& l : circuit.elements) {
    if (l.kind != ElementKind::Inductor) continue;
    for (const Element& c : circuit.elements) {
      if (c.kind != ElementKind::Capacitor) continue;
      const double f = 1.0 / (kTwoPi * std::sqrt(l.value * c.value));
      if (!(std::isfinite(f) && f > 0.0)) {
        throw HostError(
            "the resonance of these elements cannot be computed: 1/(2 pi sqrt(L C)) is " +
            hertz(f));
      }
      low = std::min(low, f), high = std::max(high, f);
    }
  }
  if (high == 0.0) throw HostError("the circuit has no inductor and capacitor to resonate");
  return {low / 2.0, high * 2.0};
}

}  // namespace xtalhost
