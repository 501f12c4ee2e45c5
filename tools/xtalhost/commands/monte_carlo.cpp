#include "xtalhost/commands/monte_carlo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "crystal/crystal.h"
#include "files/output_file.h"
#include "files/terminal.h"
#include "progress/progress.h"
#include "xtalhost/circuit/resonance.h"
#include "xtalhost/commands/spread.h"

namespace xtalhost {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The id counter anywhere it leaves room for four ids.
constexpr int kHighestFirstId = 65531;
constexpr int kBins = 12;

// One run: the instance expanded at this host's choice of element index and
// id, and its fs. A draw of exactly 0 gives an element a simulator rejects;
// a draw near 0 can damp the resonance away. Such a run is counted, not
// solved; any other fault of the records ends the command.
MonteCarloRun expandOnce(Instance& instance, int elementIndex, int firstId, MonteCarlo& result) {
  MonteCarloRun run{elementIndex, firstId, kNaN, "resonance"};
  try {
    const Circuit circuit = instance.expand(firstId, elementIndex).circuit;
    try {
      run.fs = findResonance(circuit).fs;
    } catch (const HostError& error) {
      ++result.noResonance;
      run.outcome = error.what();
    }
  } catch (const ElementValueError& error) {
    ++result.zeroValues;
    run.outcome = error.what();
  }
  return run;
}

void drawRuns(Instance& instance, const SimulateOptions& options, MonteCarlo& result) {
  std::mt19937_64 choices(result.seed);
  std::uniform_int_distribution<int> recordChoice(0, kRunSpareRecords);
  std::uniform_int_distribution<int> idChoice(0, kHighestFirstId);
  result.runs.reserve(static_cast<std::size_t>(options.runs));
  xtal::Progress progress("xtalhost: simulate: ", static_cast<std::size_t>(options.runs), "runs",
                          stderr, xtal::isTerminal(stderr));
  for (int run = 0; run < options.runs; ++run) {
    const int record = recordChoice(choices);
    const int firstId = options.firstId ? *options.firstId : idChoice(choices);
    result.runs.push_back(expandOnce(instance, record, firstId, result));
    progress.reached(static_cast<std::size_t>(run) + 1);
  }
  progress.finish();
}

std::optional<FsStatistics> statistics(const std::vector<MonteCarloRun>& runs) {
  std::vector<double> fs;
  for (const MonteCarloRun& run : runs) {
    if (std::isfinite(run.fs)) fs.push_back(run.fs);
  }
  if (fs.empty()) return std::nullopt;
  const Spread spread = spreadOf(fs);
  FsStatistics result{spread.min, spread.mean, spread.max, spread.stdDev, {}, 0.0};
  if (spread.min == spread.max) return result;
  const double span = spread.max - spread.min;
  result.binWidth = span / kBins;
  result.histogram.assign(kBins, 0);
  for (double f : fs) {
    ++result.histogram[static_cast<std::size_t>(
        std::min(static_cast<int>((f - spread.min) / span * kBins), kBins - 1))];
  }
  return result;
}

// Every run a line. The lines starting with "#" give the figures the runs are
// measured against: fs at tolerance 0 and, where the entry gives them, its
// Fnom and its fL at tolerance 0.
void writeRunsCsv(const MonteCarlo& result, const std::string& path) {
  xtal::OutputFile file(path);
  std::fprintf(file.stream(), "# fs_at_tolerance_0_hz %.6f\n", result.fsAtTolerance0);
  if (std::isfinite(result.nominal)) {
    std::fprintf(file.stream(), "# fnom_hz %.6f\n", result.nominal);
  }
  if (std::isfinite(result.fLAtTolerance0)) {
    std::fprintf(file.stream(), "# fl_at_tolerance_0_hz %.6f\n", result.fLAtTolerance0);
  }
  std::fprintf(file.stream(), "run,element_index,first_id,fs_hz,fs_from_tolerance_0_ppm,outcome\n");
  for (std::size_t i = 0; i < result.runs.size(); ++i) {
    const MonteCarloRun& run = result.runs[i];
    std::string outcome = run.outcome;
    std::replace(outcome.begin(), outcome.end(), '"', '\'');
    std::fprintf(file.stream(), "%zu,%d,%d,%.6f,%.6f,\"%s\"\n", i + 1, run.elementIndex,
                 run.firstId, run.fs, xtal::ppmFrom(run.fs, result.fsAtTolerance0),
                 outcome.c_str());
  }
  file.commit();
}

}  // namespace

MonteCarlo runMonteCarlo(Instance& instance, const SimulateOptions& options,
                         const RunReference& reference) {
  MonteCarlo result;
  result.tolerancePercent = instance.tolerancePercent();
  result.fsAtTolerance0 = reference.fsAtTolerance0;
  result.fLAtTolerance0 = reference.fLAtTolerance0;
  result.nominal = reference.nominal;
  result.firstId = options.firstId;
  result.seed =
      options.seed
          ? *options.seed
          : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  drawRuns(instance, options, result);
  result.fs = statistics(result.runs);
  if (!result.runs.empty() && !options.runsCsv.empty()) {
    writeRunsCsv(result, options.runsCsv);
    result.runsCsv = options.runsCsv;
  }
  return result;
}

}  // namespace xtalhost
