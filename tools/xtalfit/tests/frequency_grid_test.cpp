// Frequencies written with too few digits: rebuilt on the uniform grid they
// round from, and only then.
#include "frequency_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sweep_error.h"
#include "touchstone.h"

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
// 10 MHz. The first and last frequency are round, as an analyser's start and
// stop are.
TEST(FrequencyGrid, RebuildsASweepWrittenWithTooFewDigits) {
  const double start = 9999980.0, step = 4.6875;
  const std::size_t points = 33;  // up to 10000130 Hz
  std::string text = "# Hz S DB R 50\n";
  std::vector<double> grid;
  for (std::size_t i = 0; i < points; ++i) {
    grid.push_back(start + step * static_cast<double>(i));
    char row[96];
    std::snprintf(row, sizeof row, "%.6e -30 0 -6 0 -6 0 -30 0\n", grid.back());
    text += row;
  }
  ASSERT_NE(text.find("1.000001e+07 -30 0 -6 0 -6 0 -30 0\n1.000001e+07"), std::string::npos)
      << "the test's file should repeat a frequency:\n"
      << text;
  const Sweep sweep = readTouchstone(text, "a.s2p");
  ASSERT_EQ(sweep.size(), points);
  for (std::size_t i = 0; i < points; ++i) {
    EXPECT_DOUBLE_EQ(sweep.frequencyHz[i], grid[i]) << "point " << i;
  }
  ASSERT_EQ(sweep.notes.size(), 1u);
  EXPECT_NE(sweep.notes[0].find("steps of 4.6875 Hz"), std::string::npos) << sweep.notes[0];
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
      {"two points", {10, 10}, {10, 10}},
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
