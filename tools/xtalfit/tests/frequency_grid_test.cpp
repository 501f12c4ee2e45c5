// Frequencies written with too few digits: rebuilt on the uniform grid they
// round from, and only then.
#include "xtalfit/sweep/frequency_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/touchstone.h"

namespace xtalfit {
namespace {

TEST(FrequencyGrid, ResolutionOfTheLastDigit) {
  const struct {
    const char* text;
    double resolution;
  } rows[] = {{"1.000001e+007", 10}, {"9.990005E+006", 1}, {"2.50", 0.01}, {"100", 1},
              {"1E-3", 0.001},       {".5", 0.1},          {"+3.", 1},     {"-7.25e2", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_DOUBLE_EQ(writtenResolution(row.text), row.resolution);
  }
}

// A linear sweep of 4.6875 Hz steps across 10 MHz written with seven
// significant digits, as a network analyser writes it: frequencies repeat above
// 10 MHz. The whole sweep starts and stops on round frequencies, as an
// analyser's start and stop are; a part of it cut from a longer file does not.
TEST(FrequencyGrid, RebuildsASweepWrittenWithTooFewDigits) {
  const double step = 4.6875;
  // A part of a sweep tells its grid the better the more points it holds;
  // every rebuilt frequency stays within half the resolution of the written one.
  const struct {
    const char* name;
    double start;
    std::size_t points;
    double withinHz;                                             // of the true grid
  } rows[] = {{"whole sweep, round ends", 9999980.0, 33, 1e-6},  // up to 10000130 Hz
              {"part of a sweep", 10002618.8, 646, 0.5},         // to 10005642.2375 Hz
              {"short part", 10000001.6, 12, 5.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = "# Hz S DB R 50\n";
    std::vector<double> grid;
    for (std::size_t i = 0; i < row.points; ++i) {
      grid.push_back(row.start + step * static_cast<double>(i));
      char line[96];
      std::snprintf(line, sizeof line, "%.6e -30 0 -6 0 -6 0 -30 0\n", grid.back());
      text += line;
    }
    ASSERT_NE(text.find("e+07 -30 0 -6 0 -6 0 -30 0\n"), std::string::npos);
    const Sweep sweep = readTouchstone(text, "a.s2p");
    ASSERT_EQ(sweep.size(), row.points);
    double worst = 0;
    for (std::size_t i = 0; i < row.points; ++i) {
      worst = std::max(worst, std::abs(sweep.frequencyHz[i] - grid[i]));
      char written[32];
      std::snprintf(written, sizeof written, "%.6e", grid[i]);
      EXPECT_LE(std::abs(sweep.frequencyHz[i] - std::stod(written)), 5.0) << "point " << i;
    }
    EXPECT_LE(worst, row.withinHz) << "Hz off the true grid at worst";
    ASSERT_EQ(sweep.notes.size(), 1u);
    EXPECT_NE(sweep.notes[0].find("uniform grid"), std::string::npos) << sweep.notes[0];
  }
}

TEST(FrequencyGrid, LeavesOtherSweepsAsWritten) {
  const struct {
    const char* name;
    std::vector<double> hz;
    std::vector<double> resolution;
  } rows[] = {
      {"exact linear sweep", {1e6, 1.1e6, 1.2e6, 1.3e6}, {1e5, 1e5, 1e5, 1e5}},
      {"logarithmic sweep", {1, 2, 4, 8}, {1, 1, 1, 1}},
      {"rounded but no grid", {10, 20, 20, 40}, {10, 10, 10, 10}},
      {"rounded, no grid through the ends", {10, 20, 20, 40, 50}, {10, 10, 10, 10, 10}},
      {"two points", {10, 10}, {10, 10}},
      // Too few digits to tell a grid: rebuilt, these gave -0.12 Hz, and a
      // falling grid from 200 MHz.
      {"whole megahertz from 0", {0, 0, 1e6, 1e6, 1e6, 2e6}, {1e6, 1e6, 1e6, 1e6, 1e6, 1e6}},
      {"a digit each", {0, 2e8, 2e8}, {1e9, 1e8, 1e8}},
      {"four digits", {1.000e7, 1.000e7, 1.001e7, 1.001e7}, {1e4, 1e4, 1e4, 1e4}},
      // Ends whose rounding allows a step of 0: rebuilt, every frequency was
      // the last one, 10000222.2269 Hz.
      {"coarse first, fine last", {10.000e6, 10.0002e6, 10000222.2269}, {1e3, 100, 1e-4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> hz = row.hz;
    EXPECT_FALSE(rebuildUniformGrid(hz, row.resolution).has_value());
    EXPECT_EQ(hz, row.hz);
  }
}

}  // namespace
}  // namespace xtalfit
