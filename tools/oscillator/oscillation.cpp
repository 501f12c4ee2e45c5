#include "oscillator/oscillation.h"

#include <cmath>
#include <limits>
#include <utility>

#include "crystal/pi.h"

namespace xtal::oscillator {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Im of the required gain on the j omega axis, and its derivative in omega:
// d/d omega gm(j omega) = j gm'(s), whose imaginary part is Re gm'(s).
struct AxisGain {
  double omega;
  Complex gm;
  double imaginary() const { return gm.imag(); }
  double slope;
};

AxisGain axisGain(const PierceNetwork& network, double omega) {
  const PierceNetwork::RequiredGain r = network.requiredGain(Complex(0.0, omega));
  return {omega, r.gm, r.dgmds.real()};
}

// The root of Im gm(j omega) between low and high, where it changes sign:
// Newton's method kept inside the bracket, bisection where it leaves it.
AxisGain refineRoot(const PierceNetwork& network, AxisGain low, AxisGain high) {
  constexpr int kMaxIterations = 200;
  AxisGain at = axisGain(network, 0.5 * (low.omega + high.omega));
  for (int i = 0; i < kMaxIterations; ++i) {
    if (at.imaginary() == 0.0) break;
    (std::signbit(at.imaginary()) == std::signbit(low.imaginary()) ? low : high) = at;
    const double width = std::abs(high.omega - low.omega);
    if (width <= 4.0 * std::numeric_limits<double>::epsilon() * at.omega) break;
    double next = at.omega - at.imaginary() / at.slope;
    const bool inside = std::isfinite(next) && (next - low.omega) * (next - high.omega) < 0.0;
    if (!inside) next = 0.5 * (low.omega + high.omega);
    const double step = std::abs(next - at.omega);
    at = axisGain(network, next);
    if (inside && step <= 1e-15 * at.omega) break;
  }
  return at;
}

bool usable(const SearchWindow& window) {
  return window.nearHz > 0.0 && window.stepHz > 0.0 && window.spanHz >= 0.0 &&
         std::isfinite(window.nearHz) && std::isfinite(window.stepHz) &&
         std::isfinite(window.spanHz);
}

// One step outward from edge to omega: a root of Im gm between them with a
// positive gain becomes best when it lies nearer the centre; edge moves on.
void stepOutward(const PierceNetwork& network, AxisGain& edge, double omega, double centre,
                 std::optional<AxisGain>& best) {
  const AxisGain next = axisGain(network, omega);
  if (std::signbit(next.imaginary()) != std::signbit(edge.imaginary())) {
    const AxisGain root = refineRoot(network, edge, next);
    if (root.gm.real() > 0.0 && std::isfinite(root.gm.real()) &&
        (!best || std::abs(root.omega - centre) < std::abs(best->omega - centre))) {
      best = root;
    }
  }
  edge = next;
}

}  // namespace

std::optional<CriticalPoint> criticalPoint(const PierceNetwork& network,
                                           const SearchWindow& window) {
  if (!usable(window)) return std::nullopt;
  const double centre = kTwoPi * window.nearHz;
  const AxisGain middle = axisGain(network, centre);
  if (middle.imaginary() == 0.0 && middle.gm.real() > 0.0) {
    return CriticalPoint{middle.gm.real(), window.nearHz};
  }
  // Outward on both sides; of the roots found at one reach, the nearer with
  // a positive gain.
  const double step = kTwoPi * window.stepHz;
  const double span = kTwoPi * window.spanHz;
  constexpr double kMaxSteps = 100000;
  if (span / step > kMaxSteps) return std::nullopt;
  AxisGain below = middle, above = middle;
  double reach = 0.0;
  while (reach < 0.5 * centre) {
    reach = reach < span ? reach + step : 2.0 * reach;
    std::optional<AxisGain> best;
    stepOutward(network, above, centre + reach, centre, best);
    if (reach < centre) stepOutward(network, below, centre - reach, centre, best);
    if (best) return CriticalPoint{best->gm.real(), best->omega / kTwoPi};
  }
  return std::nullopt;
}

namespace {

// The pole's path from the critical gain to gm: the most evaluations of the
// network, the corrections of one step, and the steps in log gm.
constexpr int kMaxEvaluations = 5000;
constexpr int kMaxCorrections = 12;
constexpr double kLargestLogStep = 0.25;  // a factor of 1.28 in gm at most
constexpr double kSmallestLogStep = 1e-9;

// Newton's corrector from `predicted` to the point where the network needs
// the gain `gm`, counting the network's evaluations; the point, and whether
// it converged before the corrections or the evaluations ran out.
std::pair<Complex, bool> corrected(const PierceNetwork& network, Complex predicted, double gm,
                                   int& evaluations) {
  Complex trial = predicted;
  for (int i = 0; i < kMaxCorrections && evaluations < kMaxEvaluations; ++i) {
    const PierceNetwork::RequiredGain r = network.requiredGain(trial);
    ++evaluations;
    const Complex delta = (r.gm - gm) / r.dgmds;
    if (!std::isfinite(delta.real()) || !std::isfinite(delta.imag())) break;
    trial -= delta;
    if (std::abs(delta) <= 1e-13 * std::abs(trial)) return {trial, true};
  }
  return {trial, false};
}

}  // namespace

std::optional<Complex> crystalPole(const PierceNetwork& network, const CriticalPoint& critical,
                                   double gm) {
  if (!(gm > 0.0) || !std::isfinite(gm)) return std::nullopt;

  Complex s(0.0, kTwoPi * critical.frequencyHz);
  double logGain = std::log(critical.gmAPerV);
  const double logTarget = std::log(gm);
  double logStep = kLargestLogStep;
  int evaluations = 0;
  while (logGain != logTarget) {
    const double remaining = logTarget - logGain;
    const double nextLog =
        std::abs(remaining) <= logStep ? logTarget : logGain + std::copysign(logStep, remaining);
    const double next = nextLog == logTarget ? gm : std::exp(nextLog);
    // Predictor along ds/dgm = 1 / gm'(s), then Newton's corrector.
    const PierceNetwork::RequiredGain r = network.requiredGain(s);
    ++evaluations;
    const Complex predicted = s + (next - r.gm) / r.dgmds;
    const auto [trial, converged] = corrected(network, predicted, next, evaluations);
    // A corrector that wandered far from its prediction may have jumped to
    // another pole: the step is taken again, shorter.
    const bool stayed =
        std::abs(trial - predicted) <= 0.5 * std::abs(predicted - s) + 1e-9 * std::abs(s);
    if (converged && stayed) {
      s = trial;
      logGain = nextLog;
      logStep = std::min(kLargestLogStep, 1.5 * logStep);
    } else {
      logStep *= 0.5;
      if (logStep < kSmallestLogStep) return std::nullopt;
    }
    if (evaluations >= kMaxEvaluations) return std::nullopt;
  }
  return s;
}

Drive driveAtCriticalPoint(const PierceNetwork& network, const CriticalPoint& critical,
                           double amplitudeV) {
  const PierceNetwork::Vector v =
      network.oscillatingVoltages(kTwoPi * critical.frequencyHz, critical.gmAPerV, amplitudeV);
  Drive drive{0.0, 0.0};
  for (const CrystalElement& element : network.crystal()) {
    if (element.kind != ElementKind::Resistor) continue;
    const Complex across =
        v(network.crystalNode(element.nodes[0])) - v(network.crystalNode(element.nodes[1]));
    const double current = std::abs(across) / element.value;
    drive.motionalCurrentA = std::max(drive.motionalCurrentA, current);
    drive.driveLevelW += 0.5 * element.value * current * current;
  }
  return drive;
}

ExactFigures analyse(const PierceNetwork& network, const SearchWindow& window) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  ExactFigures figures{std::nullopt, kNaN, kNaN, kNaN, kNaN, kInfinity};
  figures.critical = criticalPoint(network, window);
  if (!figures.critical) return figures;
  const CriticalPoint& critical = *figures.critical;
  const double gm = network.circuit().gmAPerV;
  const std::optional<Complex> pole = crystalPole(network, critical, gm);
  if (!pole) {
    throw AnalysisError("the crystal's pole could not be followed from the critical gain to gm");
  }
  figures.gainMargin = gm / critical.gmAPerV;
  figures.negativeResistanceOhm = network.restImpedance(kTwoPi * critical.frequencyHz, gm).real();
  figures.growthPerS = pole->real();
  figures.poleFrequencyHz = pole->imag() / kTwoPi;
  if (figures.growthPerS > 0.0) figures.startupS = 3.0 * std::log(10.0) / figures.growthPerS;
  return figures;
}

}  // namespace xtal::oscillator
