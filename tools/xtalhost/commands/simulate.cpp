// simulate: one crystal instance placed, expanded by the plug-in into its
// element records and solved; then, on request, further expansions of the
// same instance (the Monte Carlo runs) against its nominal expansion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>

#include "exit_status/exit_status.h"
#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/circuit/circuit_files.h"
#include "xtalhost/circuit/resonance.h"
#include "xtalhost/commands/commands.h"
#include "xtalhost/commands/instance.h"
#include "xtalhost/commands/monte_carlo.h"
#include "xtalhost/commands/simulate_result.h"
#include "xtalhost/commands/tolerance.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Solves the circuit on its nodes, then pairs each figure with its closed form. Where closedForm
// gives nothing, NaN fills the closed side and the last field is false, so callers test that flag
// and not the numbers.
ResonanceFigures resonanceFigures(const Circuit& circuit, double load) {
  Resonance solved = findResonance(circuit);
  // The quality factor is worked out from the solved resonance, so it can only follow
  // findResonance.
  solved.q = qualityFactor(circuit, solved);
  const std::optional<Resonance> exact = closedForm(circuit);
  const Resonance closed = exact.value_or(Resonance{kNaN, kNaN, kNaN});
  ResonanceFigures figures{{solved.fs, closed.fs},
                           {solved.fp, closed.fp},
                           std::nullopt,
                           {solved.q, closed.q},
                           exact.has_value()};
  const std::optional<xtal::Crystal> crystal = crystalForm(circuit);
  // fL stays empty unless the circuit has the crystal form and the load is a finite number. NaN,
  // an entry without a load, fails the test; 0, series mode, passes it.
  if (crystal && std::isfinite(load)) {
    figures.fL = SolvedFigure{solvedLoadResonance(circuit, solved, load),
                              xtal::loadResonanceHz(*crystal, load)};
  }
  return figures;
}

// Keeps the solved side only, since the closed forms may be NaN and the files need usable
// frequencies.
Resonance resonanceOf(const ResonanceFigures& figures) {
  return {figures.fs.solved, figures.fp.solved, figures.q.solved};
}

SimulatedEntry simulatedEntry(const Host& host, int entry, const Instance& instance) {
  // The index counts from 0 here, while the entry facts and the reported number count from 1:
  // index 0 is entry 1.
  const EntryFacts facts = host.entryFacts(entry + 1);
  return {entry + 1,
          xtal::utf8FromWide(facts.name),
          xtal::utf8FromWide(instance.entryText()),
          xtal::utf8FromWide(facts.source),
          facts.nominal,
          facts.load};
}

// The first expansion's resonance. Without variation the entry's own figures
// have no resonance; with it, this one draw has none, and the runs still go on.
void solveFirstExpansion(SimulateResult& result, const std::string& where) {
  try {
    result.resonance = resonanceFigures(result.circuit, result.entry.load);
  } catch (const HostError& error) {
    // At exactly 0 % nothing was varied, so the failure belongs to the entry and ends the command.
    // At 5 %, say, the reason is kept in noResonance and the caller carries on without figures.
    if (result.tolerance.percent == 0.0) throw HostError(where + ": " + error.what());
    result.noResonance = error.what();
  }
}

// The runs, against the same entry at tolerance 0 as the plug-in expands it.
MonteCarlo monteCarlo(Host& host, int entry, Instance& instance, const SimulateOptions& options,
                      const SimulateResult& result, const std::string& where) {
  // A second instance with the tolerance text "0" supplies the reference, which leaves the
  // caller's instance with its own tolerance for the runs.
  Instance nominal(host, entry, L"0");
  const double load = result.entry.load;
  // fs is overwritten below before the reference is used; fL remains NaN when the entry gives no
  // load.
  RunReference reference{0.0, kNaN, result.entry.nominal};
  try {
    // Expanded from the same first id as the main expansion.
    const Circuit circuit = nominal.expand(options.firstId.value_or(0)).circuit;
    const Resonance resonance = findResonance(circuit);
    reference.fsAtTolerance0 = resonance.fs;
    if (std::isfinite(load))
      reference.fLAtTolerance0 = solvedLoadResonance(circuit, resonance, load);
  } catch (const HostError& error) {
    // Without a reference the runs have nothing to be compared with, so this failure ends the
    // command at whatever tolerance was typed.
    throw HostError(where + " at tolerance 0: " + error.what());
  }
  return runMonteCarlo(instance, options, reference);
}

void writeFiles(SimulateResult& result, const Instance& instance, const SimulateOptions& options,
                const std::string& where) {
  // Leaving before the resonance check matters: an expansion without resonance is an error only
  // when a sweep or a deck was asked for.
  if (options.sweep.empty() && options.spice.empty()) return;
  if (!result.resonance) {
    throw HostError(where +
                    ": this expansion has no resonance to sweep around: " + result.noResonance);
  }
  const Resonance resonance = resonanceOf(*result.resonance);
  if (!options.sweep.empty()) {
    result.sweep = {options.sweep, writeSweep(result.circuit, resonance, options.sweep)};
  }
  if (!options.spice.empty()) {
    // The title is one line of the deck whatever the texts hold.
    const SpiceBench bench{"HepXtal \"" + xtal::escaped(xtal::utf8FromWide(instance.entryText())) +
                               "\" tolerance " +
                               xtal::escaped(xtal::utf8FromWide(instance.checkedText())),
                           result.entry.name, result.entry.load};
    // Title, name and load come from the placed entry, while the circuit is the first expansion,
    // the same one the sweep uses.
    result.spice = {options.spice, writeSpiceDeck(result.circuit, resonance, bench, options.spice)};
  }
}

}  // namespace

// The order counts: the tolerance is checked before anything is expanded, the first expansion is
// solved before the runs, and the output comes last.
int simulate(Host& host, const SimulateOptions& options, View view) {
  const int entry = entryIndex(host, options.entry);
  Instance instance(host, entry, xtal::wideFromUtf8(options.tolerance), kRunSpareRecords);
  SimulateResult result;
  // Needs the placed instance, whose checked text it compares with the typed one. It throws when
  // the expansion would read another value, so no figures are worked out for a tolerance the user
  // did not mean.
  result.tolerance = checkTolerance(host, options.tolerance, instance);
  result.entry = simulatedEntry(host, entry, instance);
  result.firstId = options.firstId.value_or(0);
  const Instance::Expansion expansion = instance.expand(result.firstId);
  result.lastId = expansion.lastId;
  // The result holds this first circuit from here on; the later runs expand the same instance but
  // do not replace it, so the elements, sweep and deck all describe one expansion.
  result.circuit = expansion.circuit;
  const std::string where =
      "entry " + std::to_string(entry + 1) + " \"" + xtal::shown(result.entry.name) + "\"";
  solveFirstExpansion(result, where);
  if (options.runs > 0) result.runs = monteCarlo(host, entry, instance, options, result, where);
  // Files are written before the result is emitted, because the result reports their paths and
  // point count. If writing throws, no result is emitted.
  writeFiles(result, instance, options, where);
  emit(result, view);
  return xtal::kDone;
}

}  // namespace xtalhost
