#include "oscillator/transient_deck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "crystal/pi.h"
#include "crystal/spice_subcircuit.h"
#include "oscillator/limiter.h"
#include "text/decimal_number.h"

namespace xtal::oscillator {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Run 1 scales the limiter this far out of reach: tanh's cubic term then
// changes the gain by less than 1e-12.
constexpr double kLinearScale = 1e6;
// Run 2's length and its last window, in cycles. The amplitude settles at
// the rate of the crystal's own loaded bandwidth, tens of thousands of
// cycles: run 2 starts where the describing function puts the steady
// state and shows how far it drifts from there.
constexpr int kSteadyCycles = 4000;
constexpr int kSteadyWindowCycles = 500;

std::string number(double value) { return spiceNumber(value); }

std::string crystalNodeName(int node) {
  if (node == 0) return "p0";
  if (node == 1) return "p1";
  return "n" + std::to_string(node);
}

// The deck's name of the whole circuit's node for a crystal node.
std::string outerNodeName(const PierceNetwork& network, int node) {
  if (node == 0) return "a";
  if (node == 1) return network.nodeBPrime() == network.nodeB() ? "b" : "bp";
  return "xq." + crystalNodeName(node);
}

char letter(ElementKind kind) {
  switch (kind) {
    case ElementKind::Resistor:
      return 'R';
    case ElementKind::Inductor:
      return 'L';
    case ElementKind::Capacitor:
      break;
  }
  return 'C';
}

// The initial state: the critical point's mode with V(A) of amplitude
// `amplitude`, at the instant its inductor current passes through 0.
std::string initialConditions(const PierceNetwork& network, const CriticalPoint& critical,
                              double amplitude) {
  const double omega = kTwoPi * critical.frequencyHz;
  const PierceNetwork::Vector v =
      network.oscillatingVoltages(omega, critical.gmAPerV, Complex(amplitude, 0.0));
  Complex rotation(1.0, 0.0);
  for (const CrystalElement& element : network.crystal()) {
    if (element.kind != ElementKind::Inductor) continue;
    const Complex current =
        (v(network.crystalNode(element.nodes[0])) - v(network.crystalNode(element.nodes[1]))) /
        Complex(0.0, omega * element.value);
    rotation = std::polar(1.0, kPi / 2.0 - std::arg(current));
    break;
  }
  std::string text = ".ic v(a)=" + number((v(network.nodeA()) * rotation).real());
  text += " v(b)=" + number((v(network.nodeB()) * rotation).real());
  if (network.nodeBPrime() != network.nodeB()) {
    text += " v(bp)=" + number((v(network.nodeBPrime()) * rotation).real());
  }
  for (int node = 2; node < network.crystalNodeCount(); ++node) {
    text += " v(" + outerNodeName(network, node) +
            ")=" + number((v(network.crystalNode(node)) * rotation).real());
  }
  return text + "\n";
}

// The power in the crystal's resistors as a vector expression.
std::string crystalResistorPower(const PierceNetwork& network) {
  std::string power;
  for (const CrystalElement& element : network.crystal()) {
    if (element.kind != ElementKind::Resistor) continue;
    if (!power.empty()) power += " + ";
    power += "(v(" + outerNodeName(network, element.nodes[0]) + ") - v(" +
             outerNodeName(network, element.nodes[1]) + "))^2 / " + number(element.value);
  }
  return power.empty() ? "0 * v(a)" : power;
}

// A run long enough for `cycles` rising crossings: the samples run slow by
// the warping, (w h)^2 / 12, and the first crossing may come a cycle late.
double runLength(const TransientPlan& plan, int cycles) {
  const double warp = std::pow(kTwoPi / plan.stepsPerCycle, 2) / 12.0;
  return (cycles * (1.0 + 2.0 * warp) + 3.0) * plan.periodS;
}

}  // namespace

TransientPlan planTransient(const ExactFigures& figures, double amplitudeV, int stepsPerCycle) {
  if (!figures.critical) {
    throw AnalysisError("no critical point: the deck has no mode to start from");
  }
  TransientPlan plan{};
  plan.stepsPerCycle = std::clamp(stepsPerCycle, 16, 4096);
  plan.periodS = 1.0 / figures.poleFrequencyHz;
  plan.stepS = plan.periodS / plan.stepsPerCycle;
  plan.amplitudeV = amplitudeV;
  plan.limiterCurrentA = limiterCurrentFor(figures.critical->gmAPerV * figures.gainMargin,
                                           figures.critical->gmAPerV, amplitudeV);
  plan.startAmplitudeV = amplitudeV;
  plan.settleCycles = 200;
  // Each linear window long enough for the envelope to change by 5 %.
  const double perCycle = std::abs(figures.growthPerS) * plan.periodS;
  const double window = perCycle > 0.0 ? std::ceil(0.05 / perCycle) : 20000.0;
  plan.windowCycles = static_cast<int>(std::clamp(window, 50.0, 20000.0));
  if (figures.starts() && std::isfinite(plan.limiterCurrentA)) {
    plan.steadyCycles = kSteadyCycles;
    plan.steadyWindowCycles = kSteadyWindowCycles;
  }
  return plan;
}

namespace {

// The title, what the deck is, and the circuit: the crystal's subcircuit,
// the network around it, the limiting amplifier and the initial conditions
// of the critical mode.
std::string circuitLines(const PierceNetwork& network, const ExactFigures& figures,
                         const TransientPlan& plan, const TransientFiles& files) {
  const PierceCircuit& circuit = network.circuit();
  const std::string bPrime = network.nodeBPrime() == network.nodeB() ? "b" : "bp";
  std::string deck = "* " + files.title + "\n";
  deck +=
      "* A Pierce oscillator: the amplifier draws gm V(a) out of b through a smooth limiter,\n"
      "* I = Imax tanh(gm V(a) / Imax), Imax the voltage of node lim; the crystal's elements\n"
      "* from a to " +
      bPrime + ", Cs across them, CL1 a to ground, CL2 " + bPrime + " to ground.\n";
  std::vector<SpiceElement> elements;
  for (std::size_t i = 0; i < network.crystal().size(); ++i) {
    const CrystalElement& element = network.crystal()[i];
    elements.push_back({std::string(1, letter(element.kind)) + std::to_string(i + 1),
                        {crystalNodeName(element.nodes[0]), crystalNodeName(element.nodes[1])},
                        element.value});
  }
  deck += spiceSubcircuit(files.subcircuitName, "p0", "p1", elements);
  deck += "Xq a " + bPrime + " " + files.subcircuitName + "\n";
  deck += "Cs a " + bPrime + " " + number(circuit.strayF) + "\n";
  deck += "CL1 a 0 " + number(circuit.cl1F) + "\n";
  deck += "CL2 " + bPrime + " 0 " + number(circuit.cl2F) + "\n";
  if (circuit.rfOhm) deck += "Rf a b " + number(*circuit.rfOhm) + "\n";
  if (circuit.routOhm) deck += "Rout b 0 " + number(*circuit.routOhm) + "\n";
  if (bPrime == "bp") deck += "Rext b bp " + number(circuit.rextOhm) + "\n";
  const double gm = figures.critical->gmAPerV * figures.gainMargin;
  const double limiter = std::isfinite(plan.limiterCurrentA)
                             ? plan.limiterCurrentA
                             : gm * plan.startAmplitudeV * kLinearScale;
  deck += "Vlim lim 0 DC " + number(limiter * kLinearScale) + "\n";
  deck += "Bamp b 0 I = v(lim) * tanh(" + number(gm) + " * v(a) / v(lim))\n";
  deck += initialConditions(network, *figures.critical, plan.startAmplitudeV);
  return deck;
}

// Run 1: the linear start-up, its growth and frequency measured over two
// windows and the step's warping undone.
std::string linearStartUp(const TransientPlan& plan, const TransientFiles& files) {
  const std::string h = number(plan.stepS);
  const int c0 = plan.settleCycles, c1 = c0 + plan.windowCycles, c2 = c1 + plan.windowCycles;
  std::string deck = "* Run 1: the linear start-up, the limiter out of reach.\n";
  deck += "tran " + h + " " + number(runLength(plan, c2)) + " 0 " + h + " uic\n";
  deck += "meas tran t0 when v(a)=0 rise=" + std::to_string(c0) + "\n";
  deck += "meas tran t1 when v(a)=0 rise=" + std::to_string(c1) + "\n";
  deck += "meas tran t2 when v(a)=0 rise=" + std::to_string(c2) + "\n";
  deck += "meas tran rms1 rms v(a) from=$&t0 to=$&t1\n";
  deck += "meas tran rms2 rms v(a) from=$&t1 to=$&t2\n";
  deck += "let step_s = " + h + "\n";
  // meas keeps 7 digits of what it finds: the span is measured as one
  // difference, not as two times of 7 digits each.
  deck += "meas tran span trig v(a) val=0 rise=" + std::to_string(c0) +
          " targ v(a) val=0 rise=" + std::to_string(c2) + "\n";
  deck += "let sd = ln(rms2 / rms1) / (span / 2)\n";
  deck += "let startup_frequency_as_sampled_hz = " + std::to_string(2 * plan.windowCycles) +
          " / span\n";
  deck +=
      "* s = (2 / h) tanh(s_d h / 2): tanh(x + j y) = (sinh 2x + j sin 2y) / (cosh 2x + cos 2y)\n"
      "let wx = sd * step_s\n"
      "let wy = 2 * pi * startup_frequency_as_sampled_hz * step_s\n"
      "let wd = cosh(wx) + cos(wy)\n"
      "let growth_per_s = (2 / step_s) * sinh(wx) / wd\n"
      "let startup_frequency_hz = (1 / (pi * step_s)) * sin(wy) / wd\n";
  deck += "print step_s growth_per_s startup_frequency_hz startup_frequency_as_sampled_hz > " +
          files.results + "\n";
  return deck;
}

// Run 2: the limited oscillator in its steady state: frequency, amplitude,
// its drift and the drive level, and the waveform written out.
std::string steadyState(const PierceNetwork& network, const TransientPlan& plan,
                        const TransientFiles& files) {
  const std::string h = number(plan.stepS);
  const int s = plan.steadyCycles, m = plan.steadyWindowCycles;
  std::string deck =
      "* Run 2: the limited oscillator, from the steady state the describing function gives.\n";
  deck += "alter vlim dc=" + number(plan.limiterCurrentA) + "\n";
  deck += "tran " + number(plan.periodS / kWaveformPointsPerCycle) + " " +
          number(runLength(plan, s)) + " 0 " + h + " uic\n";
  deck += "meas tran ta when v(a)=0 rise=" + std::to_string(s - 2 * m) + "\n";
  deck += "meas tran tb when v(a)=0 rise=" + std::to_string(s - m) + "\n";
  deck += "meas tran tc when v(a)=0 rise=" + std::to_string(s) + "\n";
  deck += "meas tran hi1 max v(a) from=$&ta to=$&tb\nmeas tran lo1 min v(a) from=$&ta to=$&tb\n";
  deck += "meas tran hi2 max v(a) from=$&tb to=$&tc\nmeas tran lo2 min v(a) from=$&tb to=$&tc\n";
  deck += "let crystal_power = " + crystalResistorPower(network) + "\n";
  deck += "meas tran drive_level_w avg crystal_power from=$&tb to=$&tc\n";
  deck += "let steady_amplitude_v = (hi2 - lo2) / 2\n";
  deck += "meas tran span trig v(a) val=0 rise=" + std::to_string(s - m) +
          " targ v(a) val=0 rise=" + std::to_string(s) + "\n";
  deck += "let amplitude_drift_per_s = ((hi2 - lo2) / (hi1 - lo1) - 1) / span\n";
  deck += "let steady_frequency_hz = tan(pi * " + std::to_string(m) + " / span * " + h +
          ") / (pi * " + h + ")\n";
  deck += "print steady_frequency_hz steady_amplitude_v amplitude_drift_per_s drive_level_w >> " +
          files.results + "\n";
  deck += "linearize v(a) v(b)\nset wr_singlescale\nset wr_vecnames\n";
  deck += "wrdata " + files.waveform + " v(a) v(b)\n";
  return deck;
}

}  // namespace

std::string transientDeck(const PierceNetwork& network, const ExactFigures& figures,
                          const TransientPlan& plan, const TransientFiles& files) {
  if (!figures.critical) {
    throw AnalysisError("no critical point: the deck has no mode to start from");
  }
  std::string deck = circuitLines(network, figures, plan, files);
  // A fixed step: truncation-error control off, the step held at h.
  deck +=
      ".options method=trap reltol=1e-7 abstol=1e-18 vntol=1e-15 chgtol=1e-24 trtol=1e9\n"
      ".control\nset numdgt=15\n";
  deck += linearStartUp(plan, files);
  if (plan.steadyCycles > 0) deck += steadyState(network, plan, files);
  // The last line: the run is complete (a reader that cannot wait for
  // ngspice itself waits for this).
  deck += "let run_complete = 1\nprint run_complete >> " + files.results + "\n";
  deck += "quit 0\n.endc\n.end\n";
  return deck;
}

namespace {

// The "name = value" lines of ngspice's print, the first 64 lines at most; a
// value that is not a number is NaN.
std::map<std::string, double, std::less<>> printedValues(std::string_view text) {
  std::map<std::string, double, std::less<>> values;
  std::size_t start = 0;
  for (int line = 0; line < 64 && start < text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view row = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = row.find(" = ");
    if (equals == std::string_view::npos) continue;
    std::string_view name = row.substr(0, equals), value = row.substr(equals + 3);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    const DecimalRead read = readDecimal(value);
    values.emplace(std::string(name), read.status == DecimalStatus::Read ? read.value : kNaN);
  }
  return values;
}

}  // namespace

SimulatedFigures readTransientResults(std::string_view text) {
  const std::map<std::string, double, std::less<>> values = printedValues(text);
  auto required = [&](const char* name) {
    const auto found = values.find(name);
    if (found == values.end()) throw ResultsError(std::string("the results give no ") + name);
    if (!std::isfinite(found->second)) {
      throw ResultsError(std::string("the results' ") + name + " is not a number");
    }
    return found->second;
  };
  auto optional = [&](const char* name) -> std::optional<double> {
    if (values.find(name) == values.end()) return std::nullopt;
    return required(name);
  };
  if (values.find("run_complete") == values.end()) {
    throw ResultsError("the results end before the run is complete");
  }
  SimulatedFigures figures{};
  figures.stepS = required("step_s");
  figures.growthPerS = required("growth_per_s");
  figures.startupFrequencyHz = required("startup_frequency_hz");
  figures.startupFrequencyAsSampledHz = required("startup_frequency_as_sampled_hz");
  figures.steadyFrequencyHz = optional("steady_frequency_hz");
  figures.steadyAmplitudeV = optional("steady_amplitude_v");
  figures.amplitudeDriftPerS = optional("amplitude_drift_per_s");
  figures.driveLevelW = optional("drive_level_w");
  return figures;
}

}  // namespace xtal::oscillator
