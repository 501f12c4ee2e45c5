// Each warning on a sweep made to call for it, and none on a clean sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/held_c0.h"
#include "xtalfit/fit/tests/synthetic_sweep.h"
#include "xtalfit/sweep/read_sweep.h"

namespace xtalfit {
namespace {

using testing::TraceNoise;

const Crystal kTenMegahertz = testing::crystalOf(8.5, 0.0102, 2.49e-14, 3.2e-12);
const double kFs = seriesResonanceHz(kTenMegahertz);
const double kFp = parallelResonanceHz(kTenMegahertz);
const double kGap = kFp - kFs;

std::vector<double> fullGrid() {
  return testing::mergedGrids(testing::uniformGrid(kFs - 1.5 * kGap, kFp + 1.5 * kGap, 3001),
                              testing::uniformGrid(kFs - 5e3, kFs + 5e3, 1001));
}

Model seriesModel(const Crystal& c = kTenMegahertz) {
  Model m;
  m.crystal = c;
  return m;
}

Sweep cleanSweep() { return testing::sweepOf(seriesModel(), fullGrid(), {0.02, 0.2}, 5); }

// A spurious mode: a second motional arm across the crystal, `gaps` fs-fp
// gaps from fs.
Sweep withSpuriousMode(double gaps) {
  Sweep s = cleanSweep();
  Model m = seriesModel();
  const double fSpur = kFs + gaps * kGap;
  const double l = 0.05, c = 1.0 / (std::pow(xtal::kTwoPi * fSpur, 2) * l), r = 1500.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double w = xtal::kTwoPi * s.frequencyHz[i];
    const Complex zCrystal = impedanceOf(m.crystal, {}, s.frequencyHz[i]);
    const Complex zSpur(r, w * l - 1.0 / (w * c));
    const Complex z = 1.0 / (1.0 / zCrystal + 1.0 / zSpur);
    s.s21[i] *= (100.0 / (100.0 + z)) / responseOf(m, s.frequencyHz[i]);
  }
  return s;
}

// An analyser's noise floor: a complex noise of fixed size added to S21.
Sweep withNoiseFloor() {
  Sweep s = cleanSweep();
  std::mt19937_64 random(11);
  std::normal_distribution<double> normal(0.0, 3e-3);
  for (Complex& v : s.s21) v += Complex(normal(random), normal(random));
  return s;
}

// The phase of a fixture the calibration left in: S21 turned by a delay.
Sweep withUncalibratedPhase() {
  Sweep s = cleanSweep();
  for (std::size_t i = 0; i < s.size(); ++i) {
    s.s21[i] *= std::polar(1.0, -xtal::kTwoPi * s.frequencyHz[i] * 40e-9);
  }
  return s;
}

// A response the crystal's circuit cannot follow: a gain that tilts 20 %
// across the sweep.
Sweep withTilt() {
  Sweep s = cleanSweep();
  for (std::size_t i = 0; i < s.size(); ++i) {
    s.s21[i] *= 1.0 + 0.2 * (s.frequencyHz[i] - kFs) / kGap;
  }
  return s;
}

// A sweep faster than the crystal: above fs the magnitude trails off as the
// stored energy rings down, beating with the drive.
Sweep withRingDown() {
  Sweep s = cleanSweep();
  const double loaded = (8.5 + 100.0) / (xtal::kTwoPi * 0.0102);
  const double peak = 100.0 / 108.5;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double above = s.frequencyHz[i] - kFs;
    if (above <= 0) continue;
    const double ring = peak * std::exp(-above / (6 * loaded)) * (0.9 + 0.1 * std::cos(above / 50));
    s.s21[i] = std::polar(std::max(std::abs(s.s21[i]), ring), std::arg(s.s21[i]));
  }
  return s;
}

struct Case {
  const char* name;
  Sweep sweep;
  FitOptions options;
  const char* code;  // of the warning expected
};

std::vector<Case> cases() {
  std::vector<Case> c;
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;

  c.push_back({"sweep narrower than the window",
               testing::sweepOf(seriesModel(), testing::uniformGrid(kFs - 4e3, kFs + 8e3, 2001),
                                {0.02, 0.2}),
               {},
               "window_clipped"});
  FitOptions wide;
  wide.window = FrequencyWindow{kFs - 3 * kGap, kFp + 3 * kGap};
  c.push_back({"window beyond the sweep", cleanSweep(), wide, "window_clipped"});
  c.push_back({"fp beyond the sweep",
               testing::sweepOf(seriesModel(), testing::uniformGrid(kFs - 4e3, kFs + 8e3, 2001),
                                {0.02, 0.2}),
               {},
               "fp_above_window"});
  Crystal tiny = kTenMegahertz;
  tiny.c0F = 0.05e-12;
  c.push_back({"C0 of 0.05 pF",
               testing::sweepOf(seriesModel(tiny),
                                testing::uniformGrid(kFs - 2e5, kFs + 1.2e6, 6001), {0.02, 0.2}),
               {},
               "c0_implausible"});
  c.push_back({"spurious mode above fs", withSpuriousMode(0.6), {}, "second_resonance"});
  c.push_back({"spurious mode below fs", withSpuriousMode(-0.6), {}, "second_resonance"});
  c.push_back({"noise floor", withNoiseFloor(), {}, "noise_floor_at_fp"});
  // A noise of fixed size beside the trace's, relative to the value.
  c.push_back({"noise floor against a relative noise", withNoiseFloor(), {}, "noise_model"});
  Sweep gained = cleanSweep();
  for (Complex& v : gained.s21) v *= 1.1;
  c.push_back({"a gain left in", gained, {}, "peak_height"});
  c.push_back({"uncalibrated phase", withUncalibratedPhase(), {}, "phase_unusable"});
  c.push_back({"tilted gain", withTilt(), {}, "poor_fit"});
  c.push_back({"ring-down", withRingDown(), magnitude, "trail_left_out"});
  Model reflection = seriesModel();
  reflection.fixture = Fixture::Reflection;
  const Sweep s11 = testing::sweepOf(reflection, fullGrid(), {0.02, 0.2});
  c.push_back({"|S11| and C0", s11, magnitude, "c0_held"});
  c.push_back({"|S11| and R1", s11, magnitude, "r1_mirror"});
  Model weak;
  weak.fixture = Fixture::Reflection;
  weak.crystal = testing::crystalOf(5000, 21.1086, 1.2e-15, 1e-12);
  const double f1 = seriesResonanceHz(weak.crystal);
  c.push_back({"weak resonance",
               testing::sweepOf(weak, testing::uniformGrid(f1 - 2e3, f1 + 2e3, 4001), {0.1, 1.0}),
               {},
               "weak_resonance"});
  return c;
}

bool has(const FitResult& r, const char* code) { return hasWarning(r.warnings, code); }

// The warning of this code, empty when there is none.
std::string textOf(const FitResult& r, const char* code) {
  for (const Warning& w : r.warnings) {
    if (w.code == code) return w.text;
  }
  return "";
}

std::string listed(const FitResult& r) {
  std::string all;
  for (const Warning& w : r.warnings) all += "\n  " + w.code + ": " + w.text;
  return all.empty() ? " none" : all;
}

TEST(Warnings, EachOnASweepThatCallsForIt) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const FitResult r = fitSweep(c.sweep, c.options);
    EXPECT_TRUE(has(r, c.code)) << "expected " << c.code << ", got:" << listed(r);
  }
}

TEST(Warnings, NoneOnACleanSweep) {
  const FitResult r = fitSweep(cleanSweep());
  EXPECT_TRUE(r.warnings.empty()) << listed(r);
  EXPECT_FALSE(r.magnitudeOnly);
}

// Two warnings that must not mistake a clean resonance: without phase the fit
// neither sees a trail nor holds C0 when the sweep tells it.
TEST(Warnings, NoneOnACleanSweepWithoutPhase) {
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  const FitResult r = fitSweep(cleanSweep(), magnitude);
  EXPECT_TRUE(r.warnings.empty()) << listed(r);
  EXPECT_FALSE(std::isnan(r.sigma.c0F));
}

TEST(Warnings, HeldC0HasNoSigma) {
  Model reflection = seriesModel();
  reflection.fixture = Fixture::Reflection;
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  const FitResult r = fitSweep(testing::sweepOf(reflection, fullGrid(), {0.02, 0.2}), magnitude);
  ASSERT_TRUE(has(r, "c0_held")) << listed(r);
  EXPECT_TRUE(std::isnan(r.sigma.c0F));
  EXPECT_TRUE(std::isnan(r.sigma.fpHz));
  EXPECT_GE(r.value.c0F, 0.1e-12);
  EXPECT_LE(r.value.c0F, 100e-12);
}

// The model's fp misses the measured notch when it lies more than 5 % of
// fp - fs from it and more than three of the notch's sigma.
TEST(Warnings, FpOffTheNotchBeyondFivePercentOfTheGap) {
  Model m;
  m.crystal = kTenMegahertz;
  const struct {
    const char* name;
    double offset;  // of the notch from fp, in fp - fs
    double sigma;   // of the notch, in fp - fs
    bool misses;
  } rows[] = {{"on fp", 0.0, 1e-4, false},
              {"4 % below", -0.04, 1e-4, false},
              {"6 % below", -0.06, 1e-4, true},
              {"6 % above", 0.06, 1e-4, true},
              {"6 % off, 3 sigma wide", 0.06, 0.03, false},
              {"30 % off", -0.3, 0.05, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const detail::Notch notch{0, kFp + row.offset * kGap, row.sigma * kGap};
    const std::optional<double> fp = detail::fpMissesNotch(m, notch);
    EXPECT_EQ(fp.has_value(), row.misses);
    if (fp) {
      EXPECT_NEAR(*fp, kFp, 1e-6);
    }
  }
}

// A value on its bound is where the descent stopped, not one the data tells:
// it and what is made from it carry no 1 sigma (nor an uncertainty), a
// warning says so in a unit that reads as the value rounds, and the values
// off their bounds keep theirs.
TEST(Warnings, AValueOnItsBoundHasNoSigma) {
  // |S21| 10 % above what any crystal between the ports gives (a gain the
  // calibration left in): R1 ends on its lower bound, C1 does not.
  Sweep gained = cleanSweep();
  for (Complex& v : gained.s21) v *= 1.1;
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  const FitResult r = fitSweep(gained, magnitude);
  ASSERT_EQ(textOf(r, "r1_on_bound").rfind("R1 = 1 mohm is at the fit's limit", 0), 0u)
      << listed(r);
  EXPECT_TRUE(std::isnan(r.sigma.r1Ohm)) << r.sigma.r1Ohm;
  EXPECT_TRUE(std::isnan(r.sigma.q)) << r.sigma.q;
  EXPECT_TRUE(std::isnan(r.uncertainty.r1Ohm)) << r.uncertainty.r1Ohm;
  EXPECT_FALSE(std::isnan(r.sigma.c1F)) << "C1 is not on its bound";
  EXPECT_FALSE(std::isnan(r.sigma.fsHz)) << "fs is not on its bound";

  // A sweep scrambled by the fuzz target until its fit ends on bounds:
  // every value warned of is without its sigma.
  const FitResult scrambled = fitSweep(readSweepFile(XTALFIT_TEST_DATA "/r1-on-its-bound.s2p"));
  const struct {
    const char* code;
    double sigma;
  } bounds[] = {{"fs_on_window_edge", scrambled.sigma.fsHz},
                {"r1_on_bound", scrambled.sigma.r1Ohm},
                {"c1_on_bound", scrambled.sigma.c1F}};
  int onBound = 0;
  for (const auto& bound : bounds) {
    if (!has(scrambled, bound.code)) continue;
    ++onBound;
    EXPECT_TRUE(std::isnan(bound.sigma)) << bound.code << ": " << bound.sigma;
  }
  EXPECT_GT(onBound, 0) << listed(scrambled);
}

// A sweep scrambled until the points the fit keeps do not depend on the
// crystal at all: the covariance is no number, which the fit says once, and
// no warning prints "nan" in its place.
TEST(Warnings, UncertaintiesThatCannotBeComputedAreSaid) {
  const FitResult r = fitSweep(readSweepFile(XTALFIT_TEST_DATA "/no-uncertainty.s1p"));
  EXPECT_TRUE(has(r, "no_uncertainty")) << listed(r);
  for (const Warning& w : r.warnings) {
    EXPECT_EQ(w.text.find(" nan"), std::string::npos) << listed(r);
    EXPECT_EQ(w.text.find("-nan"), std::string::npos) << listed(r);
  }
  EXPECT_TRUE(std::isnan(r.sigma.fsHz)) << r.sigma.fsHz;
}

}  // namespace
}  // namespace xtalfit
