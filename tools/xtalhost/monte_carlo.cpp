/*
 * Expands one instance over and over, solves each circuit for its fs, and sums up the spread as a
 * JSON object. monteCarloRuns computes and printMonteCarlo only reads that object, so the keys,
 * and the cases in which some are left out, must agree between the two. A run that yields no fs
 * keeps its reason and a NaN: it is counted and listed in the CSV file but stays out of the
 * statistics. The seed governs where each run expands, not the element values.
 */
#include "monte_carlo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "output_file.h"
#include "progress.h"
#include "resonance.h"
#include "terminal.h"
#include "utf8.h"

namespace xtalhost {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The id counter anywhere it leaves room for four ids.
constexpr int kHighestFirstId = 65531;

// 10 000 010 against 10 000 000 gives 1 ppm; a NaN value stays NaN, which the CSV rows of unsolved
// runs rely on.
double ppm(double value, double reference) { return (value / reference - 1.0) * 1e6; }

// What the runs can reach: fs = 1/(2 pi sqrt(L1 C1)) with L1 and C1 each
// varied by a factor in [1 - t, 1 + t).
std::pair<double, double> boundsPercent(double tolerancePercent) {
  const double t = tolerancePercent / 100.0;
  // With both factors at 1 + t the root of their product is 1 + t itself, so 10 % allows fs from
  // -9.09 % to +11.11 %. At 100 % the factors can reach 0 and there is no upper limit.
  return {(1.0 / (1.0 + t) - 1.0) * 100.0, t < 1.0 ? (1.0 / (1.0 - t) - 1.0) * 100.0 : HUGE_VAL};
}

struct Run {
  int elementIndex;
  int firstId;
  double fs;            // NaN when the run gave none
  std::string outcome;  // "resonance", or why not
};

}  // namespace

// One percent is 10 000 ppm: 2500 ppm prints as "+0.250 %".
std::string percentText(double fromPpm) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.3f %%", fromPpm / 1e4);
  return text;
}

Json monteCarloRuns(Instance& instance, const SimulateOptions& options, double nominalFs) {
  // The seed in use goes into the JSON even when it came from the clock, so the same choices can
  // be asked for again.
  const std::uint64_t seed =
      options.seed
          ? *options.seed
          : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 choices(seed);
  std::uniform_int_distribution<int> recordChoice(0, kRunSpareRecords);
  // Both ends are included: a counter of 65531 leaves 65532 to 65535, the last four values of a
  // 16-bit id.
  std::uniform_int_distribution<int> idChoice(0, kHighestFirstId);

  std::vector<Run> runs;
  runs.reserve(static_cast<std::size_t>(options.runs));
  int zeroValues = 0, noResonance = 0;
  xtal::Progress progress("xtalhost: simulate: ", static_cast<std::size_t>(options.runs), "runs",
                          stderr, xtal::isTerminal(stderr));
  for (int run = 0; run < options.runs; ++run) {
    const int record = recordChoice(choices);
    // A fixed id takes no draw from the generator, so the same seed with and without --first-id
    // leads to different records after the first run.
    const int firstId = options.firstId ? *options.firstId : idChoice(choices);
    Run result{record, firstId, kNaN, "resonance"};
    // A draw of exactly 0 gives an element a simulator rejects; a draw near
    // 0 can damp the resonance away. Such a run is counted, not solved; any
    // other fault of the records ends the command.
    try {
      const Circuit circuit = instance.expand(firstId, record).circuit;
      // This inner try holds findResonance alone. A HostError thrown by expand must pass both
      // handlers and reach main(), not be counted as a missing resonance.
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
    // Failed runs are stored too, so the row number in the CSV file is the number of the run.
    runs.push_back(result);
    progress.reached(static_cast<std::size_t>(run) + 1);
  }
  progress.finish();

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
  // Written before the return for an empty fs list, so the file also appears when no run could be
  // solved.
  if (!runs.empty() && !options.runsCsv.empty()) {
    xtal::OutputFile file(utf8(options.runsCsv));
    std::fprintf(file.stream(),
                 "run,element_index,first_id,fs_hz,fs_from_tolerance_0_ppm,outcome\n");
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::string outcome = runs[i].outcome;
      // The outcome is written between double quotes, so quotes inside it become single ones;
      // commas need no treatment there.
      std::replace(outcome.begin(), outcome.end(), '"', '\'');
      std::fprintf(file.stream(), "%zu,%d,%d,%.6f,%.6f,\"%s\"\n", i + 1, runs[i].elementIndex,
                   runs[i].firstId, runs[i].fs, ppm(runs[i].fs, nominalFs), outcome.c_str());
    }
    file.commit();
    json["runs_csv"] = utf8(options.runsCsv);
  }
  // The statistics need at least one value: the extremes would otherwise point past the end and
  // the mean would divide by 0.
  if (fs.empty()) return json;

  const auto [low, high] = std::minmax_element(fs.begin(), fs.end());
  double sum = 0.0;
  for (double f : fs) sum += f;
  const double mean = sum / static_cast<double>(fs.size());
  double squares = 0.0;
  for (double f : fs) squares += (f - mean) * (f - mean);
  // Divides by n, not n - 1: the values 9 and 11 give 1.
  const double deviation = std::sqrt(squares / static_cast<double>(fs.size()));
  json["all_equal"] = *low == *high;
  json["fs_hz"] = {{"min", *low}, {"mean", mean}, {"max", *high}, {"std_dev", deviation}};
  json["fs_from_tolerance_0_ppm"] = {{"min", ppm(*low, nominalFs)},
                                     {"mean", ppm(mean, nominalFs)},
                                     {"max", ppm(*high, nominalFs)},
                                     {"std_dev", deviation / nominalFs * 1e6}};
  // Equal values make the span 0, and the bin formula below would divide by it.
  if (*low == *high) return json;
  constexpr int kBins = 12;
  int counts[kBins] = {};
  const double span = *high - *low;
  // The highest value comes out as 12, one past the last bin, and is drawn back to 11; a value
  // halfway along the span goes to bin 6.
  for (double f : fs) ++counts[std::min(static_cast<int>((f - *low) / span * kBins), kBins - 1)];
  Json histogram = Json::array();
  for (int bin = 0; bin < kBins; ++bin) {
    histogram.push_back({{"from_hz", *low + span * bin / kBins}, {"count", counts[bin]}});
  }
  json["histogram"] = histogram;
  return json;
}

void printMonteCarlo(const Json& json, double tolerance) {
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
  // From here on the keys exist only when some run was solved.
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
  // percentText takes ppm, so the percent bound is scaled up first. The upper bound is null when
  // the tolerance sets no limit.
  std::printf(
      "  the tolerance allows %+.3f %% to %s\n", bounds[0].get<double>(),
      bounds[1].is_number() ? percentText(bounds[1].get<double>() * 1e4).c_str() : "any higher fs");
  auto row = [&](const char* name, const char* key) {
    const double offset = offsets[key].get<double>();
    std::printf("  %-8s %15.3f Hz %+12.1f ppm %s\n", name, hz[key].get<double>(), offset,
                percentText(offset).c_str());
  };
  row("min", "min");
  row("mean", "mean");
  row("max", "max");
  // Not printed through row(): a deviation is a width, so it carries no sign.
  std::printf("  %-8s %15.3f Hz %12.1f ppm %7.3f %%\n", "std dev", hz["std_dev"].get<double>(),
              offsets["std_dev"].get<double>(), offsets["std_dev"].get<double>() / 1e4);
  constexpr int kWidth = 50;
  // Starting at 1 keeps the division below from ever being by 0.
  int most = 1;
  for (const Json& bin : json["histogram"]) most = std::max(most, bin["count"].get<int>());
  for (const Json& bin : json["histogram"]) {
    const int binCount = bin["count"].get<int>();
    // The fullest bin gets 50 marks and the rest are rounded down, so 3 runs beside a bin of 200
    // show none. The product stays within int at the command line's limit of 1 000 000 runs.
    std::printf("  %s %6d %s\n",
                padded(engineering(bin["from_hz"].get<double>(), "Hz", 5), 12).c_str(), binCount,
                std::string(static_cast<std::size_t>(binCount * kWidth / most), '#').c_str());
  }
}

}  // namespace xtalhost
