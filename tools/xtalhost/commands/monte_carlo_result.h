// The result of simulate's Monte Carlo runs: every run, with this host's
// choices in it, and the statistics of their fs against the instance's fs at
// tolerance 0; its text and JSON views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xtalhost/commands/emit.h"

namespace xtalhost {

struct MonteCarloRun {
  int elementIndex;     // this host's choice
  int firstId;          // this host's choice, or --first-id
  double fs;            // NaN when the run gave none
  std::string outcome;  // "resonance", or why not
};

// The runs' fs: the extremes, the mean and the standard deviation, and a
// histogram of 12 even bins from the lowest to the highest (none when every
// run gives the same fs).
struct FsStatistics {
  double min, mean, max, stdDev;  // Hz
  std::vector<int> histogram;
  double binWidth;  // Hz
};

// What the runs are measured against: the instance at tolerance 0, and the
// frequency the crystal is sold at.
struct RunReference {
  double fsAtTolerance0;  // Hz
  double fLAtTolerance0;  // Hz, with the entry's CL; NaN where it gives none
  double nominal;         // Fnom, Hz; NaN where the entry gives none
};

struct MonteCarlo {
  double tolerancePercent;
  double fsAtTolerance0;       // Hz, the reference of every offset
  double fLAtTolerance0;       // Hz; NaN where the entry gives no CL
  double nominal;              // Fnom, Hz; NaN where the entry gives none
  std::uint64_t seed;          // of this host's choices
  std::optional<int> firstId;  // the id counter of every run, when --first-id fixes it
  std::vector<MonteCarloRun> runs;
  int zeroValues = 0;   // runs that drew an element value of 0
  int noResonance = 0;  // runs whose values have no resonance
  std::optional<FsStatistics> fs;
  std::string runsCsv;  // the CSV file of every run, when written

  // What the runs can reach, in percent of fsAtTolerance0: fs = 1/(2 pi
  // sqrt(L1 C1)) with L1 and C1 each varied by a factor in [1 - t, 1 + t).
  // The upper bound is infinite from a tolerance of 100 %.
  std::pair<double, double> boundsPercent() const;

  void writeText(std::FILE* out) const;
  Json json() const;

 private:
  void writeChoices(std::FILE* out) const;
  void writeStatistics(std::FILE* out) const;
};

// An offset in ppm as a signed percentage, "+0.054 %".
std::string percentText(double fromPpm);

}  // namespace xtalhost
