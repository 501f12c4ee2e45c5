// simulate: one crystal instance placed, expanded by the plug-in into its
// element records and solved; then, on request, further expansions of the
// same instance (the Monte Carlo runs) against its nominal expansion.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "circuit_files.h"
#include "commands.h"
#include "exit_status.h"
#include "host_error.h"
#include "instance.h"
#include "output_file.h"
#include "progress.h"
#include "resonance.h"
#include "utf8.h"

namespace xtalhost {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The runs expand the instance anywhere within this many spare element
// records, with the id counter anywhere it leaves room for four ids.
constexpr int kSpareRecords = 60;
constexpr int kHighestFirstId = 65531;

double ppm(double value, double reference) { return (value / reference - 1.0) * 1e6; }

// The listing position (from 0) of an entry given by name or by number from 1.
int entryIndex(Host& host, const std::wstring& entry) {
  const std::vector<std::wstring> names = host.entries();
  const auto named = std::find(names.begin(), names.end(), entry);
  long number = named != names.end() ? static_cast<long>(named - names.begin()) + 1 : 0;
  if (named == names.end()) {
    wchar_t* end = nullptr;
    number = std::wcstol(entry.c_str(), &end, 10);
    if (entry.empty() || *end != 0 || number < 1 || number > static_cast<long>(names.size())) {
      throw HostError("no catalogue entry \"" + utf8(entry) + "\" (" +
                      std::to_string(names.size()) + " entries; describe lists them)");
    }
  }
  if (number > kPlaceableEntries) {
    throw HostError("entry " + std::to_string(number) +
                    " cannot be placed: an instance's catalogue index is 16-bit, so entries 1 "
                    "to 65536 can");
  }
  return static_cast<int>(number - 1);
}

Json elementsJson(const Circuit& circuit) {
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
  return {{"solved_hz", solved},
          {"closed_form_hz", closed},
          {"difference_ppm", ppm(solved, closed)},
          {"from_nominal_ppm", ppm(solved, nominal)}};
}

Json resonanceJson(const Circuit& circuit, const EntryFacts& facts) {
  Resonance solved = findResonance(circuit);
  solved.q = qualityFactor(circuit, solved);
  const std::optional<CrystalValues> crystal = crystalForm(circuit);
  const std::optional<Resonance> exact = closedForm(circuit);
  Json json = {{"fs", frequencyJson(solved.fs, exact ? exact->fs : kNaN, facts.nominal)},
               {"fp", frequencyJson(solved.fp, exact ? exact->fp : kNaN, facts.nominal)}};
  if (crystal && std::isfinite(facts.load)) {
    json["fL"] = frequencyJson(solvedLoadResonance(circuit, solved, facts.load),
                               loadResonance(*crystal, facts.load), facts.nominal);
  }
  json["q"] = {{"solved", solved.q},
               {"closed_form", exact ? exact->q : kNaN},
               {"difference_ppm", exact ? ppm(solved.q, exact->q) : kNaN}};
  json["closed_form"] = exact.has_value();
  return json;
}

Resonance resonanceOf(const Json& json) {
  return {json["fs"]["solved_hz"].get<double>(), json["fp"]["solved_hz"].get<double>(),
          json["q"]["solved"].is_number() ? json["q"]["solved"].get<double>() : kNaN};
}

// What the runs can reach: fs = 1/(2 pi sqrt(L1 C1)) with L1 and C1 each
// varied by a factor in [1 - t, 1 + t).
std::pair<double, double> boundsPercent(double tolerancePercent) {
  const double t = tolerancePercent / 100.0;
  return {(1.0 / (1.0 + t) - 1.0) * 100.0, t < 1.0 ? (1.0 / (1.0 - t) - 1.0) * 100.0 : HUGE_VAL};
}

struct Run {
  int elementIndex;
  int firstId;
  double fs;            // NaN when the run gave none
  std::string outcome;  // "resonance", or why not
};

Json runsJson(Instance& instance, const SimulateOptions& options, double nominalFs) {
  const std::uint64_t seed =
      options.seed
          ? *options.seed
          : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 choices(seed);
  std::uniform_int_distribution<int> recordChoice(0, kSpareRecords);
  std::uniform_int_distribution<int> idChoice(0, kHighestFirstId);

  std::vector<Run> runs;
  runs.reserve(static_cast<std::size_t>(options.runs));
  int zeroValues = 0, noResonance = 0;
  Progress progress("simulate", options.runs, "runs");
  for (int run = 0; run < options.runs; ++run) {
    const int record = recordChoice(choices);
    const int firstId = options.firstId ? *options.firstId : idChoice(choices);
    Run result{record, firstId, kNaN, "resonance"};
    // A draw of exactly 0 gives an element a simulator rejects; a draw near
    // 0 can damp the resonance away. Such a run is counted, not solved; any
    // other fault of the records ends the command.
    try {
      const Circuit circuit = instance.expand(firstId, record).circuit;
      try {
        result.fs = findResonance(circuit).fs;
      } catch (const HostError& error) {
        ++noResonance;
        result.outcome = error.what();
      }
    } catch (const ElementValueError& error) {
      ++zeroValues;
      result.outcome = error.what();
    }
    runs.push_back(result);
    progress.update(run + 1);
  }

  std::vector<double> fs;
  for (const Run& run : runs) {
    if (std::isfinite(run.fs)) fs.push_back(run.fs);
  }
  const auto [lower, upper] = boundsPercent(instance.tolerancePercent());
  Json json = {{"count", options.runs},
               {"seed", seed},
               {"solved", fs.size()},
               {"zero_value", zeroValues},
               {"no_resonance", noResonance},
               {"fs_at_tolerance_0_hz", nominalFs},
               {"bounds_percent", {lower, std::isfinite(upper) ? Json(upper) : Json(nullptr)}}};
  if (!runs.empty() && !options.runsCsv.empty()) {
    OutputFile file(options.runsCsv);
    std::fprintf(file.get(), "run,element_index,first_id,fs_hz,fs_from_tolerance_0_ppm,outcome\n");
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::string outcome = runs[i].outcome;
      std::replace(outcome.begin(), outcome.end(), '"', '\'');
      std::fprintf(file.get(), "%zu,%d,%d,%.6f,%.6f,\"%s\"\n", i + 1, runs[i].elementIndex,
                   runs[i].firstId, runs[i].fs, ppm(runs[i].fs, nominalFs), outcome.c_str());
    }
    file.commit();
    json["runs_csv"] = utf8(options.runsCsv);
  }
  if (fs.empty()) return json;

  const auto [low, high] = std::minmax_element(fs.begin(), fs.end());
  double sum = 0.0;
  for (double f : fs) sum += f;
  const double mean = sum / static_cast<double>(fs.size());
  double squares = 0.0;
  for (double f : fs) squares += (f - mean) * (f - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(fs.size()));
  json["all_equal"] = *low == *high;
  json["fs_hz"] = {{"min", *low}, {"mean", mean}, {"max", *high}, {"std_dev", deviation}};
  json["fs_from_tolerance_0_ppm"] = {{"min", ppm(*low, nominalFs)},
                                     {"mean", ppm(mean, nominalFs)},
                                     {"max", ppm(*high, nominalFs)},
                                     {"std_dev", deviation / nominalFs * 1e6}};
  if (*low == *high) return json;
  constexpr int kBins = 12;
  int counts[kBins] = {};
  const double span = *high - *low;
  for (double f : fs) ++counts[std::min(static_cast<int>((f - *low) / span * kBins), kBins - 1)];
  Json histogram = Json::array();
  for (int bin = 0; bin < kBins; ++bin) {
    histogram.push_back({{"from_hz", *low + span * bin / kBins}, {"count", counts[bin]}});
  }
  json["histogram"] = histogram;
  return json;
}

// --- The text form of the result ----------------------------------------

std::string percent(double fromPpm) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.3f %%", fromPpm / 1e4);
  return text;
}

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

double number(const Json& value) { return value.is_number() ? value.get<double>() : kNaN; }

void printResonance(const Json& json, bool nominal) {
  const bool exact = json["closed_form"].get<bool>();
  std::printf("\n      %18s %18s %12s%s\n", "nodal solve", "closed form", "difference",
              nominal ? "       from Fnom" : "");
  auto row = [&](const char* name, const Json& values, const char* solvedKey, const char* closedKey,
                 const char* unit) {
    std::printf("%-4s %17.3f%s", name, number(values[solvedKey]), unit);
    if (exact) {
      std::printf(" %17.3f%s %+10.4f ppm", number(values[closedKey]), unit,
                  number(values["difference_ppm"]));
    }
    if (nominal && values.contains("from_nominal_ppm")) {
      const double offset = number(values["from_nominal_ppm"]);
      std::printf("  %+10.1f ppm %s", offset, percent(offset).c_str());
    }
    std::printf("\n");
  };
  row("fs", json["fs"], "solved_hz", "closed_form_hz", " Hz");
  row("fp", json["fp"], "solved_hz", "closed_form_hz", " Hz");
  if (json.contains("fL")) row("fL", json["fL"], "solved_hz", "closed_form_hz", " Hz");
  row("Q", json["q"], "solved", "closed_form", "   ");
  if (!exact)
    std::printf("(the elements are not a crystal's equivalent circuit: no closed form)\n");
}

void printRuns(const Json& json, double tolerance) {
  const int count = json["count"].get<int>();
  const int solved = json["solved"].get<int>();
  std::printf("\nfs over %d runs, tolerance %g %%, against fs %.3f Hz at tolerance 0\n", count,
              tolerance, json["fs_at_tolerance_0_hz"].get<double>());
  std::printf("  seed of this host's choices %llu (--seed)\n",
              static_cast<unsigned long long>(json["seed"].get<std::uint64_t>()));
  if (json["zero_value"].get<int>() > 0) {
    std::printf("  %d runs drew an element value of 0, which no simulator takes: not solved\n",
                json["zero_value"].get<int>());
  }
  if (json["no_resonance"].get<int>() > 0) {
    std::printf("  %d runs drew values without a series and parallel resonance: not solved\n",
                json["no_resonance"].get<int>());
  }
  if (solved == 0) return;
  const Json& hz = json["fs_hz"];
  const Json& offsets = json["fs_from_tolerance_0_ppm"];
  if (json["all_equal"].get<bool>()) {
    std::printf("  all %d runs give fs %.3f Hz, %+.1f ppm from fs at tolerance 0%s\n", solved,
                hz["min"].get<double>(), offsets["min"].get<double>(),
                tolerance == 0 ? ": a tolerance of 0 draws no variation" : "");
    return;
  }
  const Json& bounds = json["bounds_percent"];
  std::printf(
      "  the tolerance allows %+.3f %% to %s\n", bounds[0].get<double>(),
      bounds[1].is_number() ? percent(bounds[1].get<double>() * 1e4).c_str() : "any higher fs");
  auto row = [&](const char* name, const char* key) {
    const double offset = offsets[key].get<double>();
    std::printf("  %-8s %15.3f Hz %+12.1f ppm %s\n", name, hz[key].get<double>(), offset,
                percent(offset).c_str());
  };
  row("min", "min");
  row("mean", "mean");
  row("max", "max");
  std::printf("  %-8s %15.3f Hz %12.1f ppm %7.3f %%\n", "std dev", hz["std_dev"].get<double>(),
              offsets["std_dev"].get<double>(), offsets["std_dev"].get<double>() / 1e4);
  constexpr int kWidth = 50;
  int most = 1;
  for (const Json& bin : json["histogram"]) most = std::max(most, bin["count"].get<int>());
  for (const Json& bin : json["histogram"]) {
    const int binCount = bin["count"].get<int>();
    std::printf("  %s %6d %s\n",
                padded(engineering(bin["from_hz"].get<double>(), "Hz", 5), 12).c_str(), binCount,
                std::string(static_cast<std::size_t>(binCount * kWidth / most), '#').c_str());
  }
}

void printText(const Json& json) {
  const Json& entry = json["entry"];
  std::printf("Instance         entry %d, \"%s\"\n", entry["number"].get<int>(),
              entry["text"].get<std::string>().c_str());
  const bool nominal = std::isfinite(number(entry["nominal_hz"]));
  if (nominal) {
    const double load = number(entry["load_capacitance_f"]);
    std::printf("Fnom             %.3f Hz, %s\n", entry["nominal_hz"].get<double>(),
                std::isnan(load) ? "no load capacitance given"
                : load == 0.0    ? "series mode"
                                 : ("load capacitance " + engineering(load, "F")).c_str());
  }
  const Json& tolerance = json["tolerance"];
  std::printf("Tolerance        \"%s;\" checked to \"%s\": %g %%\n",
              tolerance["typed"].get<std::string>().c_str(),
              tolerance["checked"].get<std::string>().c_str(), tolerance["percent"].get<double>());
  std::printf("Elements         %zu records, ids %d to %d, %d nodes\n", json["elements"].size(),
              json["first_id"].get<int>() + 1, json["last_id"].get<int>(),
              json["nodes"].get<int>());
  printElements(json["elements"]);
  printResonance(json["resonance"], nominal);
  if (json.contains("runs")) printRuns(json["runs"], tolerance["percent"].get<double>());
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

int simulate(Host& host, const SimulateOptions& options, bool json) {
  const int entry = entryIndex(host, options.entry);
  const EntryFacts facts = host.entryFacts(entry + 1);
  Instance instance(host, entry, options.tolerance, kSpareRecords);
  if (instance.checkedCell() != options.tolerance) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "xtalhost: warning: the plug-in's check changed the tolerance \"%s\" to \"%s\": "
                 "it takes a whole number of percent from 0 to 100\n",
                 utf8(options.tolerance).c_str(), utf8(instance.checkedCell()).c_str());
  }
  const int firstId = options.firstId.value_or(0);
  const Instance::Expansion expansion = instance.expand(firstId);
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
  try {
    result["resonance"] = resonanceJson(circuit, facts);
  } catch (const HostError& error) {
    throw HostError("entry " + std::to_string(entry + 1) + " \"" + utf8(facts.name) +
                    "\": " + error.what());
  }
  const Resonance resonance = resonanceOf(result["resonance"]);

  if (options.runs > 0) {
    // The nominal instance: the same entry at tolerance 0, as the plug-in expands it.
    Instance nominal(host, entry, L"0");
    const double nominalFs = findResonance(nominal.expand(firstId).circuit).fs;
    result["runs"] = runsJson(instance, options, nominalFs);
  }
  if (!options.sweep.empty()) {
    result["sweep"] = {{"file", utf8(options.sweep)},
                       {"points", writeSweep(circuit, resonance, options.sweep)}};
  }
  if (!options.spice.empty()) {
    const std::string title =
        "HepXtal \"" + utf8(instance.entryText()) + "\" tolerance " + utf8(instance.checkedText());
    result["spice"] = {{"file", utf8(options.spice)},
                       {"results", writeSpiceDeck(circuit, resonance, title, options.spice)}};
  }
  if (json) {
    std::printf("%s\n", result.dump(2).c_str());
  } else {
    printText(result);
  }
  return kDone;
}

}  // namespace xtalhost
