// oscillator: a Pierce oscillator design check through the plug-in. One
// instance of the entry is placed and expanded into its element records;
// the exact linear circuit around those elements gives the critical gain,
// the oscillation frequency, the crystal's pole at the given gain, the
// negative resistance and the drive level, beside the design guides' closed
// forms. On request: Monte Carlo runs through further expansions, the
// frequency budget, and a transient deck that ngspice runs to check the
// start-up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crystal/crystal.h"
#include "exit_status/exit_status.h"
#include "files/terminal.h"
#include "oscillator/limiter.h"
#include "oscillator/oscillation.h"
#include "progress/progress.h"
#include "text/si_format.h"
#include "text/si_parse.h"
#include "text/utf.h"
#include "xtalhost/commands/commands.h"
#include "xtalhost/commands/instance.h"
#include "xtalhost/commands/oscillator_result.h"
#include "xtalhost/commands/oscillator_spice.h"
#include "xtalhost/commands/tolerance.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

namespace osc = xtal::oscillator;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMarginWanted = 5.0;
constexpr double kDefaultStrayF = 3e-12;
constexpr double kDefaultAmplitudeV = 0.5;  // the deck's limiter without --vpp: 1 V peak to peak

// A value as the user typed it, with SI prefixes as SPICE writes them and
// optionally its unit ("18p", "18pF", "1meg").
double valueOf(const std::string& option, const std::string& text, const char* unit) {
  const std::optional<double> read = xtal::readQuantity(text, unit, xtal::ScaleLetters::Spice);
  const double value = read.value_or(kNaN);
  if (!std::isfinite(value)) {
    throw HostError(option + " \"" + text +
                    "\" is not a number (SI prefixes as SPICE writes them: 17m is milli, "
                    "1meg mega, 18p pico)");
  }
  return value;
}

double positive(const std::string& option, const std::string& text, const char* unit) {
  const double value = valueOf(option, text, unit);
  if (!(value > 0.0)) throw HostError(option + " \"" + text + "\" must be above 0");
  return value;
}

double notNegative(const std::string& option, const std::string& text, const char* unit) {
  const double value = valueOf(option, text, unit);
  if (value < 0.0) throw HostError(option + " \"" + text + "\" must not be negative");
  return value;
}

// "none" for a resistor that is not there.
std::optional<double> optionalResistor(const std::string& option, const std::string& text) {
  if (text == "none") return std::nullopt;
  return positive(option, text, "ohm");
}

// The options checked before anything is placed, expanded or written.
struct CheckedOptions {
  double gm;
  std::optional<double> rout, rf;
  double rext, stray;
  std::optional<double> cl1, cl2, cl;
  std::optional<double> vpp, maxDrive;
  std::optional<double> budget, frequencyTolerance;
  double capTolerance;
};

CheckedOptions checkOptions(const OscillatorOptions& options) {
  CheckedOptions checked{};
  checked.gm = positive("--gm", options.gm, "A/V");
  checked.rout = optionalResistor("--rout", options.rout);
  checked.rf = optionalResistor("--rf", options.rf);
  checked.rext = notNegative("--rext", options.rext, "ohm");
  checked.stray = options.stray.empty() ? kDefaultStrayF : positive("--stray", options.stray, "F");
  if (options.cl1.empty() != options.cl2.empty()) {
    throw HostError("give both --cl1 and --cl2, or --cl, or neither");
  }
  if (!options.cl1.empty()) {
    if (!options.cl.empty()) throw HostError("give --cl1 and --cl2 or --cl, not both");
    checked.cl1 = positive("--cl1", options.cl1, "F");
    checked.cl2 = positive("--cl2", options.cl2, "F");
  }
  if (!options.cl.empty()) checked.cl = positive("--cl", options.cl, "F");
  if (!options.vpp.empty()) checked.vpp = positive("--vpp", options.vpp, "V");
  if (!options.maxDrive.empty()) checked.maxDrive = positive("--max-drive", options.maxDrive, "W");
  if (!options.budget.empty()) {
    checked.budget = positive("--budget", options.budget, "ppm");
    if (options.frequencyTolerance.empty()) {
      throw HostError("--budget needs --frequency-tolerance, the crystal's own in ppm");
    }
  }
  if (!options.frequencyTolerance.empty()) {
    checked.frequencyTolerance =
        notNegative("--frequency-tolerance", options.frequencyTolerance, "ppm");
  }
  checked.capTolerance = notNegative("--cap-tolerance", options.capTolerance, "%");
  if (checked.capTolerance >= 100.0) {
    throw HostError("--cap-tolerance \"" + options.capTolerance + "\" must be below 100 %");
  }
  return checked;
}

xtal::Crystal crystalOf(const Circuit& circuit, const std::string& where) {
  const std::optional<xtal::Crystal> crystal = crystalForm(circuit);
  if (!crystal) throw HostError(where + ": the elements are not a crystal's equivalent circuit");
  return *crystal;
}

std::vector<osc::CrystalElement> crystalElements(const Circuit& circuit) {
  std::vector<osc::CrystalElement> elements;
  for (const Element& element : circuit.elements) {
    elements.push_back({element.kind, element.value, {element.nodes[0], element.nodes[1]}});
  }
  return elements;
}

// Where the critical point is looked for: from fL, half bandwidths, over
// the span of fs to fp and ten bandwidths beyond.
osc::SearchWindow searchWindow(const xtal::Crystal& crystal, double loadF) {
  const double fs = xtal::seriesResonanceHz(crystal);
  const double bandwidth = fs / xtal::qualityFactor(crystal);
  return {xtal::loadResonanceHz(crystal, loadF), bandwidth / 2.0,
          xtal::parallelResonanceHz(crystal) - fs + 10.0 * bandwidth};
}

// The load capacitors: given, or chosen for a target CL (--cl, or the
// entry's CL field) as the design guides do.
void chooseLoad(OscillatorResult& result, const CheckedOptions& options, double entryLoad,
                const xtal::Crystal& crystal) {
  result.strayF = options.stray;
  if (options.cl1) {
    result.cl1F = *options.cl1;
    result.cl2F = *options.cl2;
    result.load = {LoadOrigin::Kind::kCapacitors, kNaN, kNaN};
    return;
  }
  double target = kNaN;
  LoadOrigin::Kind kind = LoadOrigin::Kind::kTarget;
  if (options.cl) {
    target = *options.cl;
  } else {
    if (std::isnan(entryLoad)) {
      throw HostError("the entry gives no load capacitance: give --cl or --cl1/--cl2");
    }
    if (entryLoad == 0.0) {
      throw HostError(
          "the entry is for series mode (CL 0), which a Pierce oscillator does not run in: give "
          "--cl or --cl1/--cl2");
    }
    target = entryLoad;
    kind = LoadOrigin::Kind::kEntry;
  }
  osc::LoadChoice choice{};
  try {
    choice = osc::loadCapacitorsFor(target, options.stray);
  } catch (const osc::LoadError& error) {
    throw HostError(std::string(kind == LoadOrigin::Kind::kEntry ? "the entry's CL: " : "--cl: ") +
                    error.what());
  }
  result.cl1F = result.cl2F = choice.capacitorF;
  result.load = {kind, target,
                 xtal::ppmFrom(xtal::loadResonanceHz(crystal, choice.loadF),
                               xtal::loadResonanceHz(crystal, target))};
}

osc::PierceCircuit pierceCircuit(const OscillatorResult& result, const CheckedOptions& options,
                                 double gm) {
  return {gm, options.rout, options.rf, options.rext, result.strayF, result.cl1F, result.cl2F};
}

// The figures of one expansion: the exact circuit's and the closed forms'.
struct Figures {
  xtal::Crystal crystal;
  double loadF, flHz;
  osc::ExactFigures exact;
};

Figures analyse(const Circuit& circuit, const OscillatorResult& result,
                const CheckedOptions& options, const std::string& where) {
  Figures figures{crystalOf(circuit, where), 0.0, 0.0, {}};
  const osc::PierceCircuit pierce = pierceCircuit(result, options, options.gm);
  figures.loadF = osc::loadCapacitanceF(pierce);
  figures.flHz = xtal::loadResonanceHz(figures.crystal, figures.loadF);
  try {
    const osc::PierceNetwork network(crystalElements(circuit), pierce);
    figures.exact = osc::analyse(network, searchWindow(figures.crystal, figures.loadF));
  } catch (const std::exception& error) {
    throw HostError(where + ": " + error.what());
  }
  return figures;
}

void fillFigures(OscillatorResult& result, const Figures& figures, const CheckedOptions& options) {
  const xtal::Crystal& crystal = figures.crystal;
  result.clF = figures.loadF;
  result.flHz = figures.flHz;
  result.flPpm =
      std::isfinite(result.nominalHz) ? xtal::ppmFrom(result.flHz, result.nominalHz) : kNaN;
  result.trimPpmPerPf = xtal::trimSensitivityPerF(crystal, result.clF) * 1e-12 * 1e6;
  result.esrLoadOhm = osc::esrAtLoadOhm(crystal.r1Ohm, crystal.c0F, result.clF);
  result.gmCritClosedAPerV =
      osc::gmCritClosedAPerV(crystal.r1Ohm, options.rext, result.flHz, crystal.c0F, result.clF);
  const osc::ExactFigures& exact = figures.exact;
  result.gmCritAPerV = exact.critical ? exact.critical->gmAPerV : kNaN;
  result.fOscHz = exact.critical ? exact.critical->frequencyHz : kNaN;
  result.gainMargin = exact.gainMargin;
  result.gainMarginClosed = options.gm / result.gmCritClosedAPerV;
  result.negativeResistanceOhm = exact.negativeResistanceOhm;
  result.growthPerS = exact.growthPerS;
  result.startupS = exact.startupS;
  result.poleFrequencyHz = exact.poleFrequencyHz;
  result.starts = exact.starts();
  result.marginOk = exact.critical && exact.gainMargin >= kMarginWanted;
}

void fillDrive(OscillatorResult& result, const Figures& figures, const Circuit& circuit,
               const CheckedOptions& options, double entryMaxDrive) {
  result.vppV = options.vpp.value_or(kNaN);
  result.driveLevelW = result.driveLevelClosedW = kNaN;
  result.maxDriveW = options.maxDrive.value_or(entryMaxDrive);
  result.maxDriveSource = options.maxDrive ? "--max-drive" : "the entry's DL";
  if (!options.vpp) return;
  result.driveLevelClosedW = osc::driveLevelClosedW(figures.crystal.r1Ohm, result.flHz, result.cl1F,
                                                    result.strayF, *options.vpp);
  if (figures.exact.critical) {
    const osc::PierceNetwork network(crystalElements(circuit),
                                     pierceCircuit(result, options, options.gm));
    result.driveLevelW =
        osc::driveAtCriticalPoint(network, *figures.exact.critical, *options.vpp / 2.0).driveLevelW;
  }
  if (std::isfinite(result.maxDriveW) && std::isfinite(result.driveLevelW)) {
    result.driveOk = result.driveLevelW <= result.maxDriveW;
  }
}

void fillBudget(OscillatorResult& result, const CheckedOptions& options) {
  if (!options.budget) return;
  if (std::isnan(result.nominalHz)) {
    throw HostError("--budget: the entry gives no nominal frequency (Fnom) to hold fL to");
  }
  result.budgetPpm = *options.budget;
  result.budget = osc::frequencyBudget({result.flPpm, *options.frequencyTolerance,
                                        result.trimPpmPerPf * 1e12, result.cl1F, result.cl2F,
                                        options.capTolerance / 100.0, *options.budget});
  result.budgetOk = result.budget->ok;
}

// One further expansion, analysed as the first: its fL, and its gain margin
// with whether it starts there where a critical point is found. HostError or
// NetworkError where the expansion cannot be analysed.
struct RunFigures {
  double flHz;
  std::optional<double> margin;
  bool startsWithMargin = false;
};

RunFigures analyseRun(Instance& instance, const OscillatorResult& result,
                      const CheckedOptions& options, const std::string& where) {
  const Circuit circuit = instance.expand(0).circuit;
  const xtal::Crystal crystal = crystalOf(circuit, where);
  const osc::PierceCircuit pierce = pierceCircuit(result, options, options.gm);
  const double load = osc::loadCapacitanceF(pierce);
  const osc::PierceNetwork network(crystalElements(circuit), pierce);
  // The gain margin needs the critical point alone; whether a run with
  // margin starts, the pole at gm too (far too much gain stops it).
  const std::optional<osc::CriticalPoint> critical =
      osc::criticalPoint(network, searchWindow(crystal, load));
  RunFigures figures{xtal::loadResonanceHz(crystal, load), std::nullopt};
  if (!critical) return figures;
  figures.margin = options.gm / critical->gmAPerV;
  if (*figures.margin >= kMarginWanted) {
    const std::optional<osc::Complex> pole = osc::crystalPole(network, *critical, options.gm);
    figures.startsWithMargin = pole && pole->real() > 0.0;
  }
  return figures;
}

// Further expansions of the instance, each analysed as the first.
OscillatorRuns monteCarlo(Instance& instance, int runs, const OscillatorResult& result,
                          const CheckedOptions& options, const std::string& where) {
  OscillatorRuns summary{};
  summary.count = runs;
  summary.tolerancePercent = instance.tolerancePercent();
  std::vector<double> fl, margins;
  int marginOk = 0;
  xtal::Progress progress("xtalhost: oscillator: ", static_cast<std::size_t>(runs), "runs", stderr,
                          xtal::isTerminal(stderr));
  for (int run = 0; run < runs; ++run) {
    // A draw of exactly 0 gives no circuit, a draw near it one that cannot
    // be analysed: such a run is left out, and counted by `analysed`.
    try {
      const RunFigures figures = analyseRun(instance, result, options, where);
      fl.push_back(figures.flHz);
      if (figures.margin) margins.push_back(*figures.margin);
      if (figures.startsWithMargin) ++marginOk;
      ++summary.analysed;
    } catch (const HostError&) {
    } catch (const osc::NetworkError&) {
    }
    progress.reached(static_cast<std::size_t>(run) + 1);
  }
  progress.finish();
  summary.flHz = spreadOf(fl);
  summary.gainMargin = spreadOf(margins);
  summary.shareMarginOk =
      summary.analysed > 0 ? static_cast<double>(marginOk) / summary.analysed : kNaN;
  return summary;
}

// The nominal instance, the entry's own values as the plug-in expands them
// at tolerance 0: its circuit, the load chosen for it and every figure of it.
struct Nominal {
  Circuit circuit;
  Figures figures;
};

Nominal analyseNominal(Host& host, int entry, const EntryFacts& facts,
                       const CheckedOptions& checked, OscillatorResult& result,
                       const std::string& where) {
  Instance nominal(host, entry, L"0");
  Circuit circuit = nominal.expand(0).circuit;
  const xtal::Crystal crystal = crystalOf(circuit, where);
  chooseLoad(result, checked, facts.load, crystal);
  Figures figures = analyse(circuit, result, checked, where);
  fillFigures(result, figures, checked);
  if (!figures.exact.critical) {
    result.noCriticalPoint =
        "no gain makes this circuit oscillate on the crystal's branch: the phase of the loop "
        "around it never turns to 180 degrees near fL";
  }
  fillDrive(result, figures, circuit, checked, facts.maxDrive);
  fillBudget(result, checked);
  return {std::move(circuit), std::move(figures)};
}

// --runs: further expansions at the typed tolerance, checked as simulate
// checks it: a change of form said on stderr, another value refused.
void addRuns(Host& host, int entry, const OscillatorOptions& options, const CheckedOptions& checked,
             OscillatorResult& result, const std::string& where) {
  Instance varied(host, entry, xtal::wideFromUtf8(options.tolerance));
  checkTolerance(host, options.tolerance, varied);
  result.runs = monteCarlo(varied, options.runs, result, checked, where);
  result.pluginToleranceMeetsBudget = checked.budget.has_value();
}

// --spice, --verify, --plot: the transient deck of the nominal circuit,
// written, and run by ngspice (found beforehand, empty when not wanted).
void addDeck(const Nominal& nominal, const OscillatorOptions& options,
             const CheckedOptions& checked, const std::string& ngspice, OscillatorResult& result) {
  const osc::ExactFigures& exact = nominal.figures.exact;
  if (!exact.critical) {
    result.deckSkipped = "no deck: without a critical point there is no mode to start it from";
    return;
  }
  const osc::PierceNetwork network(crystalElements(nominal.circuit),
                                   pierceCircuit(result, checked, checked.gm));
  const double amplitude = checked.vpp ? *checked.vpp / 2.0 : kDefaultAmplitudeV;
  const osc::TransientPlan plan = osc::planTransient(exact, amplitude, options.stepsPerCycle);
  const std::string title = "HepXtal oscillator check: \"" + result.entryName + "\", gm " +
                            xtal::siText(checked.gm, "A/V", 6);
  SpiceRun run = writeOscillatorDeck(network, exact, plan, title, result.entryName, options.spice);
  result.deck = OscillatorResult::Deck{options.spice, run.resultsName, run.waveformName};
  if (ngspice.empty()) return;
  OscillatorResult::Simulated simulated{
      runOscillatorDeck(ngspice, run, plan), amplitude,
      osc::driveAtCriticalPoint(network, *exact.critical, amplitude).driveLevelW,
      plan.limiterCurrentA};
  if (!options.plot.empty()) {
    drawOscillatorPlot(run, network, exact, plan, options.plot, title);
    result.plot = options.plot;
  }
  if (options.verify) result.simulated = simulated;
}

}  // namespace

int oscillator(Host& host, const OscillatorOptions& options, View view) {
  const CheckedOptions checked = checkOptions(options);
  const int entry = entryIndex(host, options.entry);
  const EntryFacts facts = host.entryFacts(entry + 1);
  const bool spiceWanted = !options.spice.empty() || options.verify || !options.plot.empty();
  // ngspice is looked for before anything is written.
  const std::string ngspice = options.verify || !options.plot.empty() ? findNgspice() : "";

  OscillatorResult result{};
  result.entryNumber = entry + 1;
  result.entryName = xtal::utf8FromWide(facts.name);
  result.nominalHz = facts.nominal;
  result.gmAPerV = checked.gm;
  result.circuit = {checked.rout, checked.rf, checked.rext, !options.stray.empty()};
  const std::string where = "entry " + std::to_string(entry + 1) + " \"" + result.entryName + "\"";

  const Nominal nominal = analyseNominal(host, entry, facts, checked, result, where);
  if (options.runs > 0) addRuns(host, entry, options, checked, result, where);
  if (spiceWanted) addDeck(nominal, options, checked, ngspice, result);
  emit(result, view);
  return xtal::kDone;
}

}  // namespace xtalhost
