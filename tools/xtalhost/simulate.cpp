// simulate: one crystal instance placed, expanded by the plug-in into its
// element records and solved; then, on request, further expansions of the
// same instance (the Monte Carlo runs) against its nominal expansion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <nlohmann/json.hpp>

#include "circuit_files.h"
#include "commands.h"
#include "exit_status.h"
#include "host_error.h"
#include "instance.h"
#include "monte_carlo.h"
#include "resonance.h"
#include "utf8.h"

namespace xtalhost {
namespace {

using Json = nlohmann::ordered_json;

// Marks a figure that does not exist, such as a closed form for a circuit that has none.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// For example, 8000800 against 8000000 gives 100. A NaN on either side gives NaN, so a missing
// reference needs no test of its own.
double ppm(double value, double reference) { return (value / reference - 1.0) * 1e6; }

// The listing position (from 0) of an entry given by name or by number from 1.
int entryIndex(Host& host, const std::wstring& entry) {
  // A name is tried before a number: an entry named "12" is found by its name even when it is not
  // the twelfth. Here `number` counts from 1 for both kinds of match, and the return value from 0.
  const std::vector<std::wstring> names = host.entries();
  const auto named = std::find(names.begin(), names.end(), entry);
  long number = named != names.end() ? static_cast<long>(named - names.begin()) + 1 : 0;
  if (named == names.end()) {
    wchar_t* end = nullptr;
    number = std::wcstol(entry.c_str(), &end, 10);
    // Text after the digits, as in "3x", is refused. Text without digits converts to 0 and fails
    // the lower bound; a number too large for a long comes back as the largest long and fails the
    // upper one.
    if (entry.empty() || *end != 0 || number < 1 || number > static_cast<long>(names.size())) {
      throw HostError("no catalogue entry \"" + utf8(entry) + "\" (" +
                      std::to_string(names.size()) + " entries; describe lists them)");
    }
  }
  // Comes after both lookups, so it holds for an entry found by name as well.
  if (number > kPlaceableEntries) {
    throw HostError("entry " + std::to_string(number) +
                    " cannot be placed: an instance's catalogue index is 16-bit, so entries 1 "
                    "to 65536 can");
  }
  return static_cast<int>(number - 1);
}

Json elementsJson(const Circuit& circuit) {
  // Made an array explicitly, so that a circuit without elements would be written as [] and not as
  // null.
  Json elements = Json::array();
  for (const Element& element : circuit.elements) {
    elements.push_back({{"id", element.id},
                        {"kind", traits(element.kind).name},
                        {"value", element.value},
                        {"unit", traits(element.kind).unit},
                        {"terminals", {nodeName(element.nodes[0]), nodeName(element.nodes[1])}}});
  }
  return elements;
}

// One frequency as solved and in closed form, with its offsets.
Json frequencyJson(double solved, double closed, double nominal) {
  // The two offsets are independent: without a closed form the difference alone is NaN, and
  // without a nominal frequency the last figure alone is.
  return {{"solved_hz", solved},
          {"closed_form_hz", closed},
          {"difference_ppm", ppm(solved, closed)},
          {"from_nominal_ppm", ppm(solved, nominal)}};
}

Json resonanceJson(const Circuit& circuit, const EntryFacts& facts) {
  Resonance solved = findResonance(circuit);
  solved.q = qualityFactor(circuit, solved);
  const std::optional<xtal::Crystal> crystal = crystalForm(circuit);
  const std::optional<Resonance> exact = closedForm(circuit);
  Json json = {{"fs", frequencyJson(solved.fs, exact ? exact->fs : kNaN, facts.nominal)},
               {"fp", frequencyJson(solved.fp, exact ? exact->fp : kNaN, facts.nominal)}};
  if (crystal && std::isfinite(facts.load)) {
    json["fL"] = frequencyJson(solvedLoadResonance(circuit, solved, facts.load),
                               xtal::loadResonanceHz(*crystal, facts.load), facts.nominal);
  }
  json["q"] = {{"solved", solved.q},
               {"closed_form", exact ? exact->q : kNaN},
               {"difference_ppm", exact ? ppm(solved.q, exact->q) : kNaN}};
  json["closed_form"] = exact.has_value();
  return json;
}

// Reads back what resonanceJson wrote, so it must not be given the "none" form. fs and fp are
// numbers once findResonance has returned, while q may be missing if the phase did not reach 45
// degrees on both sides.
Resonance resonanceOf(const Json& json) {
  return {json["fs"]["solved_hz"].get<double>(), json["fp"]["solved_hz"].get<double>(),
          json["q"]["solved"].is_number() ? json["q"]["solved"].get<double>() : kNaN};
}

// The text form of the result.

void printElements(const Json& json) {
  std::printf("  %5s  %-10s %-14s %-10s %s\n", "id", "kind", "value", "terminal 1", "terminal 2");
  for (const Json& element : json) {
    const std::string value =
        engineering(element["value"].get<double>(), element["unit"].get<std::string>().c_str());
    std::printf("  %5d  %-10s %s %-10s %s\n", element["id"].get<int>(),
                element["kind"].get<std::string>().c_str(), padded(value, 14).c_str(),
                element["terminals"][0].get<std::string>().c_str(),
                element["terminals"][1].get<std::string>().c_str());
  }
}

// Turns null or any other non-number into NaN, so the printing code can test for a missing figure
// with isfinite or isnan.
double number(const Json& value) { return value.is_number() ? value.get<double>() : kNaN; }

// Takes the object of resonanceJson; printText handles the "none" form itself. `nominal` says
// whether the entry has a nominal frequency to compare with.
void printResonance(const Json& json, bool nominal) {
  const bool exact = json["closed_form"].get<bool>();
  std::printf("\n      %18s %18s %12s%s\n", "nodal solve", "closed form", "difference",
              nominal ? "       from Fnom" : "");
  // The keys are parameters because the Q object names its figures without the "_hz" of the
  // frequencies.
  auto row = [&](const char* name, const Json& values, const char* solvedKey, const char* closedKey,
                 const char* unit) {
    std::printf("%-4s %17.3f%s", name, number(values[solvedKey]), unit);
    if (exact) {
      std::printf(" %17.3f%s %+10.4f ppm", number(values[closedKey]), unit,
                  number(values["difference_ppm"]));
    }
    // The Q object has no such key, so its row ends before this column.
    if (nominal && values.contains("from_nominal_ppm")) {
      const double offset = number(values["from_nominal_ppm"]);
      std::printf("  %+10.1f ppm %s", offset, percentText(offset).c_str());
    }
    std::printf("\n");
  };
  row("fs", json["fs"], "solved_hz", "closed_form_hz", " Hz");
  row("fp", json["fp"], "solved_hz", "closed_form_hz", " Hz");
  if (json.contains("fL")) row("fL", json["fL"], "solved_hz", "closed_form_hz", " Hz");
  // Three blanks take the place of " Hz" and keep the columns in line.
  row("Q", json["q"], "solved", "closed_form", "   ");
  if (!exact)
    std::printf("(the elements are not a crystal's equivalent circuit: no closed form)\n");
}

void printText(const Json& json) {
  const Json& entry = json["entry"];
  std::printf("Instance         entry %d, \"%s\"\n", entry["number"].get<int>(),
              entry["text"].get<std::string>().c_str());
  // Decides both the Fnom line and the last column of the resonance table.
  const bool nominal = std::isfinite(number(entry["nominal_hz"]));
  if (nominal) {
    const double load = number(entry["load_capacitance_f"]);
    // The order of the tests matters: NaN means that no load was given, 0 means series mode, and
    // any other value is printed. The temporary string behind c_str() lives until printf has
    // returned.
    std::printf("Fnom             %.3f Hz, %s\n", entry["nominal_hz"].get<double>(),
                std::isnan(load) ? "no load capacitance given"
                : load == 0.0    ? "series mode"
                                 : ("load capacitance " + engineering(load, "F")).c_str());
  }
  const Json& tolerance = json["tolerance"];
  std::printf("Tolerance        \"%s;\" checked to \"%s\": %g %%\n",
              tolerance["typed"].get<std::string>().c_str(),
              tolerance["checked"].get<std::string>().c_str(), tolerance["percent"].get<double>());
  // first_id is the number before the first record's id: with 0 the printed range starts at 1.
  std::printf("Elements         %zu records, ids %d to %d, %d nodes\n", json["elements"].size(),
              json["first_id"].get<int>() + 1, json["last_id"].get<int>(),
              json["nodes"].get<int>());
  printElements(json["elements"]);
  // simulate stores this key in place of the figures when the expansion has no resonance.
  if (json["resonance"].contains("none")) {
    std::printf("\nResonance        none in this expansion: %s\n",
                json["resonance"]["none"].get<std::string>().c_str());
  } else {
    printResonance(json["resonance"], nominal);
  }
  if (json.contains("runs")) printMonteCarlo(json["runs"], tolerance["percent"].get<double>());
  if (json.contains("runs") && json["runs"].contains("runs_csv")) {
    std::printf("\nRuns             %d, one per line: %s\n", json["runs"]["count"].get<int>(),
                json["runs"]["runs_csv"].get<std::string>().c_str());
  }
  if (json.contains("sweep")) {
    std::printf("\nSweep            %d points, |Z| and phase: %s\n",
                json["sweep"]["points"].get<int>(),
                json["sweep"]["file"].get<std::string>().c_str());
  }
  if (json.contains("spice")) {
    std::printf("SPICE deck       %s (ngspice -b writes %s)\n",
                json["spice"]["file"].get<std::string>().c_str(),
                json["spice"]["results"].get<std::string>().c_str());
  }
}

}  // namespace

// Collects everything in one JSON value and prints it at the end; printText reads that same value,
// so a figure for the text form has to be added to the JSON first. The order of insertion is the
// order of the output, as ordered_json keeps it.
int simulate(Host& host, const SimulateOptions& options, bool json) {
  const int entry = entryIndex(host, options.entry);
  // entryFacts counts entries from 1, Instance from 0.
  const EntryFacts facts = host.entryFacts(entry + 1);
  Instance instance(host, entry, options.tolerance, kRunSpareRecords);
  // A changed tolerance does not stop the command; the JSON form records it under "changed".
  if (instance.checkedCell() != options.tolerance) {
    // Puts buffered output ahead of the warning when both streams go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "xtalhost: warning: the plug-in's check changed the tolerance \"%s\" to \"%s\": "
                 "it takes a whole number of percent from 0 to 100\n",
                 utf8(options.tolerance).c_str(), utf8(instance.checkedCell()).c_str());
  }
  const int firstId = options.firstId.value_or(0);
  const Instance::Expansion expansion = instance.expand(firstId);
  // Refers into `expansion`, which must therefore stay alive until the sweep and the SPICE deck
  // are written.
  const Circuit& circuit = expansion.circuit;

  Json result = {{"command", "simulate"}};
  result["entry"] = {{"number", entry + 1},
                     {"name", utf8(facts.name)},
                     {"text", utf8(instance.entryText())},
                     {"source", utf8(facts.source)},
                     {"nominal_hz", facts.nominal},
                     {"load_capacitance_f", facts.load}};
  result["tolerance"] = {{"typed", utf8(options.tolerance)},
                         {"checked", utf8(instance.checkedText())},
                         {"percent", instance.tolerancePercent()},
                         {"changed", instance.checkedCell() != options.tolerance}};
  result["first_id"] = firstId;
  result["last_id"] = expansion.lastId;
  result["nodes"] = circuit.nodeCount;
  result["elements"] = elementsJson(circuit);
  const std::string where = "entry " + std::to_string(entry + 1) + " \"" + utf8(facts.name) + "\"";
  // Stays empty when this expansion has no resonance; "none" is then set in the result, and the
  // two always go together.
  std::optional<Resonance> resonance;
  try {
    result["resonance"] = resonanceJson(circuit, facts);
    resonance = resonanceOf(result["resonance"]);
  } catch (const HostError& error) {
    // Without variation the entry's own figures have no resonance; with it,
    // this one draw has none, and the runs still go on.
    if (instance.tolerancePercent() == 0.0) throw HostError(where + ": " + error.what());
    result["resonance"] = {{"none", error.what()}};
  }

  if (options.runs > 0) {
    // The nominal instance: the same entry at tolerance 0, as the plug-in expands it.
    Instance nominal(host, entry, L"0");
    // The runs are measured against this fs, so without it there is nothing to compare and the
    // command ends, even if the varied expansion did resonate.
    double nominalFs = 0.0;
    try {
      nominalFs = findResonance(nominal.expand(firstId).circuit).fs;
    } catch (const HostError& error) {
      throw HostError(where + " at tolerance 0: " + error.what());
    }
    result["runs"] = monteCarloRuns(instance, options, nominalFs);
  }
  // Both files are laid out around the resonance, so asking for either without one is an error,
  // raised before either is written. The blocks below rely on this check when they dereference
  // `resonance`.
  if (!resonance && !(options.sweep.empty() && options.spice.empty())) {
    throw HostError(where + ": this expansion has no resonance to sweep around: " +
                    result["resonance"]["none"].get<std::string>());
  }
  if (!options.sweep.empty()) {
    // The file is written while this value is built; writeSweep returns the number of points.
    result["sweep"] = {{"file", utf8(options.sweep)},
                       {"points", writeSweep(circuit, *resonance, options.sweep)}};
  }
  if (!options.spice.empty()) {
    const std::string title =
        "HepXtal \"" + utf8(instance.entryText()) + "\" tolerance " + utf8(instance.checkedText());
    result["spice"] = {{"file", utf8(options.spice)},
                       {"results", writeSpiceDeck(circuit, *resonance, title, options.spice)}};
  }
  if (json) {
    // dump writes NaN as null, so a missing load or closed form is null in the output. It throws
    // on invalid UTF-8, hence the utf8() around each wide string above.
    std::printf("%s\n", result.dump(2).c_str());
  } else {
    printText(result);
  }
  return kDone;
}

}  // namespace xtalhost
