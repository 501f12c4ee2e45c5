/*
 * Presents the stored outcome of the Monte Carlo runs as console text and as JSON. Both views take
 * their figures from the same fields and give offsets relative to fsAtTolerance0. The statistics
 * appear only when `fs` is set, and an empty histogram inside them means that the solved runs
 * share one fs. The limits set by the tolerance are worked out separately by boundsPercent(), not
 * from the runs.
 */
#include "xtalhost/commands/monte_carlo_result.h"

#include <algorithm>
#include <cmath>

#include "crystal/crystal.h"
#include "text/columns.h"
#include "text/message_text.h"
#include "text/si_format.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {
namespace {

// An unsolved run keeps NaN as its fs, so the finite values are the solved runs.
std::size_t solvedRuns(const std::vector<MonteCarloRun>& runs) {
  return static_cast<std::size_t>(std::count_if(
      runs.begin(), runs.end(), [](const MonteCarloRun& run) { return std::isfinite(run.fs); }));
}

void writeHistogram(const FsStatistics& fs, std::FILE* out) {
  constexpr int kWidth = 50;
  // The fullest bin gets 50 marks and the others a share rounded down: beside a bin of 200, a
  // count of 3 gives 3 * 50 / 200 = 0 marks, though its number is still printed. The histogram
  // must not be empty here, because the result of max_element is dereferenced; the lower limit of
  // 1 keeps the division below from dividing by zero.
  const int most = std::max(1, *std::max_element(fs.histogram.begin(), fs.histogram.end()));
  for (std::size_t bin = 0; bin < fs.histogram.size(); ++bin) {
    const int count = fs.histogram[bin];
    const double from = fs.min + fs.binWidth * static_cast<double>(bin);
    std::fprintf(out, "  %s %6d %s\n", xtal::padded(xtal::siText(from, "Hz", 5), 12).c_str(), count,
                 std::string(static_cast<std::size_t>(count * kWidth / most), '#').c_str());
  }
}

}  // namespace

std::string percentText(double fromPpm) {
  char text[32];
  // One percent is 10,000 ppm, so 540 ppm prints as "+0.054 %".
  std::snprintf(text, sizeof text, "%+.3f %%", fromPpm / 1e4);
  return text;
}

// When L1 and C1 both change by the same factor, the square root of their product changes by that
// factor and fs by its inverse. The bounds are therefore uneven: a tolerance of 5 % gives 1/1.05 -
// 1 = -4.762 % and 1/0.95 - 1 = +5.263 %. From t = 1 the factor can reach 0, hence HUGE_VAL, which
// callers must test for before printing.
std::pair<double, double> MonteCarlo::boundsPercent() const {
  const double t = tolerancePercent / 100.0;
  return {(1.0 / (1.0 + t) - 1.0) * 100.0, t < 1.0 ? (1.0 / (1.0 - t) - 1.0) * 100.0 : HUGE_VAL};
}

void MonteCarlo::writeText(std::FILE* out) const {
  std::fprintf(out, "\nfs over %zu runs, tolerance %g %%, against fs %.3f Hz at tolerance 0\n",
               runs.size(), tolerancePercent, fsAtTolerance0);
  for (const auto& [name, hz] :
       {std::pair("Fnom", nominal), std::pair("fL at tolerance 0", fLAtTolerance0)}) {
    // Either figure is NaN when the entry does not give it, and its line is then left out.
    if (std::isfinite(hz)) {
      std::fprintf(out, "  %s %.3f Hz, %+.1f ppm from it\n", name, hz,
                   xtal::ppmFrom(hz, fsAtTolerance0));
    }
  }
  writeChoices(out);
  if (zeroValues > 0) {
    std::fprintf(out,
                 "  %d runs drew an element value of 0, which no simulator takes: not solved\n",
                 zeroValues);
  }
  if (noResonance > 0) {
    std::fprintf(out, "  %d runs drew values without a series and parallel resonance: not solved\n",
                 noResonance);
  }
  if (fs) writeStatistics(out);
  if (!runsCsv.empty()) {
    std::fprintf(out, "\nRuns             %zu, one per line: %s\n", runs.size(),
                 xtal::controlsEscaped(runsCsv).c_str());
  }
}

// The element values are the plug-in's; only this host's own choices repeat.
void MonteCarlo::writeChoices(std::FILE* out) const {
  std::fprintf(out,
               "  element values: the plug-in's own draws, from its clock at every expansion; "
               "they differ from run to run, and no seed repeats them\n");
  const auto seedText = std::to_string(seed);
  // With a fixed first id the seed decides the element index alone, so the text promises no more
  // than that.
  if (firstId) {
    std::fprintf(out,
                 "  element index of each run: this host's choice from seed %s (--seed %s "
                 "repeats it); first id %d (--first-id)\n",
                 seedText.c_str(), seedText.c_str(), *firstId);
  } else {
    std::fprintf(out,
                 "  element index and first id of each run: this host's choices from seed %s "
                 "(--seed %s repeats them)\n",
                 seedText.c_str(), seedText.c_str());
  }
}

void MonteCarlo::writeStatistics(std::FILE* out) const {
  // Without a spread, one frequency stands for the solved runs. The reason is added only at
  // tolerance 0, since a single solved run ends up here at any tolerance.
  if (fs->histogram.empty()) {
    std::fprintf(out, "  all %zu runs give fs %.3f Hz, %+.1f ppm from fs at tolerance 0%s\n",
                 solvedRuns(runs), fs->min, xtal::ppmFrom(fs->min, fsAtTolerance0),
                 tolerancePercent == 0 ? ": a tolerance of 0 draws no variation" : "");
    return;
  }
  const auto [lower, upper] = boundsPercent();
  // percentText() expects ppm while the bound is in percent, so the factor 1e4 cancels its
  // division.
  std::fprintf(out, "  the tolerance allows %+.3f %% to %s\n", lower,
               std::isfinite(upper) ? percentText(upper * 1e4).c_str() : "any higher fs");
  auto row = [&](const char* name, double hz) {
    const double offset = xtal::ppmFrom(hz, fsAtTolerance0);
    std::fprintf(out, "  %-8s %15.3f Hz %+12.1f ppm %s\n", name, hz, offset,
                 percentText(offset).c_str());
  };
  row("min", fs->min);
  row("mean", fs->mean);
  row("max", fs->max);
  // The deviation is a width, not a frequency, so it is divided by the reference directly; row()
  // would give its offset from the reference instead. For 100 Hz at 10 MHz this is 10 ppm, or
  // 0.001 %.
  const double deviationPpm = fs->stdDev / fsAtTolerance0 * 1e6;
  std::fprintf(out, "  %-8s %15.3f Hz %12.1f ppm %7.3f %%\n", "std dev", fs->stdDev, deviationPpm,
               deviationPpm / 1e4);
  writeHistogram(*fs, out);
}

Json MonteCarlo::json() const {
  const auto [lower, upper] = boundsPercent();
  // An infinite upper bound is written as null, because JSON has no number for it.
  Json json = {{"count", runs.size()},
               {"seed", seed},
               {"seed_repeats", firstId ? Json::array({"element_index"})
                                        : Json::array({"element_index", "first_id"})},
               {"element_values_repeat", false},
               {"solved", solvedRuns(runs)},
               {"zero_value", zeroValues},
               {"no_resonance", noResonance},
               {"fs_at_tolerance_0_hz", fsAtTolerance0},
               {"fL_at_tolerance_0_hz", fLAtTolerance0},
               {"bounds_percent", {lower, std::isfinite(upper) ? Json(upper) : Json(nullptr)}}};
  if (!runsCsv.empty()) json["runs_csv"] = runsCsv;
  // With no solved run the keys below are absent, so a reader should look at "solved" first.
  if (!fs) return json;
  json["all_equal"] = fs->histogram.empty();
  json["fs_hz"] = {{"min", fs->min}, {"mean", fs->mean}, {"max", fs->max}, {"std_dev", fs->stdDev}};
  json["fs_from_tolerance_0_ppm"] = {{"min", xtal::ppmFrom(fs->min, fsAtTolerance0)},
                                     {"mean", xtal::ppmFrom(fs->mean, fsAtTolerance0)},
                                     {"max", xtal::ppmFrom(fs->max, fsAtTolerance0)},
                                     {"std_dev", fs->stdDev / fsAtTolerance0 * 1e6}};
  // "all_equal" is already set to true here and takes the place of the "histogram" key.
  if (fs->histogram.empty()) return json;
  Json histogram = Json::array();
  for (std::size_t bin = 0; bin < fs->histogram.size(); ++bin) {
    // Only the lower edge is given; a bin ends where the next begins, and the last one ends at the
    // maximum.
    histogram.push_back({{"from_hz", fs->min + fs->binWidth * static_cast<double>(bin)},
                         {"count", fs->histogram[bin]}});
  }
  json["histogram"] = histogram;
  return json;
}

}  // namespace xtalhost
