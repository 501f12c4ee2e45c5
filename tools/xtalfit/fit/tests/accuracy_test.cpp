// How good the fit is: sweeps made from every sample crystal of 1 MHz and up,
// in the series and the reflection fixture, with an analyser's trace noise at
// two levels, over 100 noise seeds each. The fit must land within the limits
// below at the lower noise, and its 1-sigma uncertainties must be honest at
// both: the true value within 3 sigma in at least 95 % of the seeds. The
// classic closed-form estimates of the same sweeps are printed beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/tests/synthetic_sweep.h"

namespace xtalfit {
namespace {

using testing::TraceNoise;

// The sample catalogue's crystals of 1 MHz and up (data/DBXtal.xml, where
// each entry names its datasheet).
struct SampleCrystal {
  const char* name;
  Crystal crystal;
};
const SampleCrystal kCrystals[] = {
    {"1 MHz extensional mode", testing::crystalOf(5000, 21.1086, 1.2e-15, 1e-12)},
    {"8 MHz HC-49", testing::crystalOf(8, 0.0147, 2.7e-14, 5.57e-12)},
    {"10 MHz HC-49", testing::crystalOf(8.5, 0.0102, 2.49e-14, 3.2e-12)},
    {"20 MHz measured", testing::crystalOf(6.36, 0.0024279, 2.604e-14, 4.79e-12)},
    {"27.12 MHz SMD 2016", testing::crystalOf(25, 0.0223635, 1.54e-15, 6e-13)},
    {"32 MHz SMD 2016", testing::crystalOf(20, 0.01314, 1.89e-15, 6e-13)},
    {"24 MHz third overtone", testing::crystalOf(24, 0.0147, 3e-15, 5.57e-12)},
};

struct NoiseLevel {
  const char* name;
  TraceNoise noise;
  bool limitsApply;  // the limits on the errors hold at the lower noise
};
const NoiseLevel kNoise[] = {
    {"0.02 dB / 0.2 deg", {0.02, 0.2}, true},
    {"0.1 dB / 1 deg", {0.1, 1.0}, false},
};

// The sanitizer builds run a short form: the first ten seeds of each case on
// sweeps a third as long, the same code in a fraction of the time. The
// limits and the figures come from the full runs; the short form checks that
// every fit succeeds and that its uncertainties still cover the truth, one
// miss in ten allowed.
#ifdef XTALFIT_ACCURACY_QUICK
constexpr bool kFullRun = false;
constexpr int kSeeds = 10;
constexpr std::size_t kCoarsePoints = 2001, kDensePoints = 1001;
constexpr double kCoverage = 0.9;
#else
constexpr bool kFullRun = true;
constexpr int kSeeds = 100;
constexpr std::size_t kCoarsePoints = 10001, kDensePoints = 4001;
constexpr double kCoverage = 0.95;
#endif

// A case whose sweep cannot hold the information: R1 = 5 kohm across Z0 =
// 50 ohm moves S11 by 2 % at resonance and C0 = 1 pF turns it by 0.04 degree,
// both within a few times the trace noise of a point. The fit must say so
// (its weak-resonance warning, in every seed) rather than meet the limits.
struct BeyondReach {
  const char* crystal;
  Fixture fixture;
};
const BeyondReach kBeyondReach[] = {{"1 MHz extensional mode", Fixture::Reflection}};

bool beyondReach(const SampleCrystal& sample, Fixture fixture) {
  for (const BeyondReach& b : kBeyondReach) {
    if (std::string(b.crystal) == sample.name && b.fixture == fixture) return true;
  }
  return false;
}

bool warnsWeak(const FitResult& r) { return hasWarning(r.warnings, "weak_resonance"); }

// The quantities compared, each with the limit of its error at the lower
// noise: ppm for fs, a fraction for the rest.
enum Quantity { kFs, kR1, kL1, kC1, kC0, kQuantities };
const char* const kQuantityNames[kQuantities] = {"fs ppm", "R1 %", "L1 %", "C1 %", "C0 %"};
const double kLimits[kQuantities] = {0.05, 0.01, 0.001, 0.001, 0.01};

double valueOf(const Crystal& c, Quantity q) {
  switch (q) {
    case kFs:
      return seriesResonanceHz(c);
    case kR1:
      return c.r1Ohm;
    case kL1:
      return c.l1H;
    case kC1:
      return c.c1F;
    case kC0:
      return c.c0F;
    default:
      return 0;
  }
}

double fitted(const Parameters& p, Quantity q) {
  const double values[kQuantities] = {p.fsHz, p.r1Ohm, p.l1H, p.c1F, p.c0F};
  return values[q];
}

double classicValue(const ClassicEstimate& e, Quantity q) {
  const double values[kQuantities] = {e.fsHz, e.r1Ohm, e.l1H, e.c1F, e.c0F};
  return values[q];
}

// The error in the quantity's unit of comparison: ppm for fs, a fraction for
// the others.
double errorOf(double got, double truth, Quantity q) {
  return (got - truth) / truth * (q == kFs ? 1e6 : 1.0);
}

// A sweep as one would take it: a coarse sweep over both resonances and
// their surroundings, and a dense one across the series resonance, merged as
// an analyser's segmented sweep lists them.
std::vector<double> gridFor(const Crystal& c, Fixture fixture) {
  const double fs = seriesResonanceHz(c), fp = parallelResonanceHz(c);
  const double load = fixture == Fixture::Series ? 100.0 : 50.0;
  const double loaded = (c.r1Ohm + load) / (xtal::kTwoPi * c.l1H);
  const double unloaded = c.r1Ohm / (xtal::kTwoPi * c.l1H);
  const double reach = 1.3 * std::max(fp - fs, 20.0 * unloaded);
  return testing::mergedGrids(testing::uniformGrid(fs - reach, fp + reach, kCoarsePoints),
                              testing::uniformGrid(fs - 3 * loaded, fs + 3 * loaded, kDensePoints));
}

struct Tally {
  int weak = 0;  // seeds warned of a weak resonance
  std::vector<double> errors[kQuantities];
  int covered[kQuantities] = {};
  std::vector<double> classicErrors[3][kQuantities];
  std::vector<std::string> failures;
};

// Median of |values|, NaN when a method never tells the quantity.
double medianMagnitude(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
      values.end());
  if (values.empty()) return std::nan("");
  for (double& v : values) v = std::fabs(v);
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double largestMagnitude(const std::vector<double>& values) {
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  return largest;
}

std::string shown(double error, Quantity q) {
  char text[32];
  if (!std::isfinite(error)) return "   -    ";
  std::snprintf(text, sizeof text, "%8.3g", q == kFs ? error : 100.0 * error);
  return text;
}

Tally runCase(const SampleCrystal& sample, Fixture fixture, const NoiseLevel& level) {
  Model model;
  model.fixture = fixture;
  model.crystal = sample.crystal;
  const std::vector<double> grid = gridFor(sample.crystal, fixture);
  std::vector<Sweep> sweeps;
  for (int seed = 0; seed < kSeeds; ++seed) {
    sweeps.push_back(testing::sweepOf(model, grid, level.noise, 1000 + seed));
  }
  const std::vector<FitOutcome> outcomes = fitSweeps(sweeps, {}, 0);

  Tally tally;
  for (int seed = 0; seed < kSeeds; ++seed) {
    const FitOutcome& outcome = outcomes[seed];
    if (!outcome.result) {
      tally.failures.push_back("seed " + std::to_string(seed) + ": " + outcome.error);
      continue;
    }
    const FitResult& r = *outcome.result;
    if (r.magnitudeOnly)
      tally.failures.push_back("seed " + std::to_string(seed) + ": phase unused");
    if (warnsWeak(r)) ++tally.weak;
    for (int q = 0; q < kQuantities; ++q) {
      const Quantity quantity = static_cast<Quantity>(q);
      const double truth = valueOf(sample.crystal, quantity);
      const double got = fitted(r.value, quantity);
      tally.errors[q].push_back(errorOf(got, truth, quantity));
      if (std::fabs(got - truth) <= 3.0 * fitted(r.sigma, quantity)) ++tally.covered[q];
      for (int m = 0; m < 3; ++m) {
        tally.classicErrors[m][q].push_back(
            errorOf(classicValue(r.classic[m], quantity), truth, quantity));
      }
    }
  }
  return tally;
}

TEST(Accuracy, SampleCrystalsInSeriesAndReflectionFixtures) {
  std::printf("\n%d seeds a case; errors in ppm (fs) and %% (the rest)\n", kSeeds);
  std::printf("%-24s %-10s %-18s | %-28s | %s\n", "crystal", "fixture", "noise",
              "fit: largest error, 3-sigma cover", "median error: bandwidth_3db phase_45 fs_fp");
  for (const SampleCrystal& sample : kCrystals) {
    for (Fixture fixture : {Fixture::Series, Fixture::Reflection}) {
      for (const NoiseLevel& level : kNoise) {
        const std::string row =
            std::string(sample.name) + ", " + fixtureName(fixture) + ", " + level.name;
        SCOPED_TRACE(row);
        const Tally tally = runCase(sample, fixture, level);
        const bool reachable = !beyondReach(sample, fixture);
        if (reachable) {
          EXPECT_TRUE(tally.failures.empty())
              << tally.failures.size()
              << " seeds failed, first: " << (tally.failures.empty() ? "" : tally.failures[0]);
          EXPECT_EQ(tally.weak, 0) << "seeds warned of a weak resonance";
        } else {
          EXPECT_EQ(tally.weak, kSeeds) << "seeds warned of a weak resonance";
        }
        for (int q = 0; q < kQuantities; ++q) {
          const Quantity quantity = static_cast<Quantity>(q);
          const double largest = largestMagnitude(tally.errors[q]);
          const double cover = static_cast<double>(tally.covered[q]) / kSeeds;
          std::printf("%-24s %-10s %-18s | %-6s %s  %5.0f %% | %s %s %s\n", sample.name,
                      fixtureName(fixture), level.name, kQuantityNames[q],
                      shown(largest, quantity).c_str(), 100.0 * cover,
                      shown(medianMagnitude(tally.classicErrors[0][q]), quantity).c_str(),
                      shown(medianMagnitude(tally.classicErrors[1][q]), quantity).c_str(),
                      shown(medianMagnitude(tally.classicErrors[2][q]), quantity).c_str());
          if (!reachable) continue;
          EXPECT_GE(cover, kCoverage) << kQuantityNames[q] << ": the true value lies within 3 "
                                      << "sigma in " << 100.0 * cover << " % of the seeds";
          if (kFullRun && level.limitsApply) {
            EXPECT_LE(largest, kLimits[q])
                << kQuantityNames[q] << ": largest error " << shown(largest, quantity) << ", limit "
                << shown(kLimits[q], quantity);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace xtalfit
