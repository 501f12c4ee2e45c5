// The fit on sweeps of known crystals: what it recovers in each fixture, with
// and without phase and strays, the sweeps it refuses, the classic estimates,
// and many fits at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/parallel.h"
#include "xtalfit/fit/tests/synthetic_sweep.h"
#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_limits.h"

namespace xtalfit {
namespace {

using testing::TraceNoise;

const Crystal kTenMegahertz = testing::crystalOf(8.5, 0.0102, 2.49e-14, 3.2e-12);

// A sweep over both resonances with room either side and a dense stretch
// across fs, as the accuracy test takes them, but shorter.
std::vector<double> gridAround(const Crystal& c, std::size_t coarse = 2001,
                               std::size_t dense = 1001) {
  const double fs = seriesResonanceHz(c), fp = parallelResonanceHz(c);
  const double gap = fp - fs;
  return testing::mergedGrids(testing::uniformGrid(fs - 1.5 * gap, fp + 1.5 * gap, coarse),
                              testing::uniformGrid(fs - 5e3, fs + 5e3, dense));
}

Model modelIn(Fixture fixture, const Crystal& c, double terminationOhm = kPiTerminationOhm) {
  Model m;
  m.fixture = fixture;
  m.crystal = c;
  m.terminationOhm = terminationOhm;
  return m;
}

void expectCrystal(const FitResult& r, const Crystal& c, double relative) {
  EXPECT_NEAR(r.value.fsHz / seriesResonanceHz(c), 1.0, 1e-3 * relative);
  EXPECT_NEAR(r.value.r1Ohm / c.r1Ohm, 1.0, relative);
  EXPECT_NEAR(r.value.l1H / c.l1H, 1.0, relative);
  EXPECT_NEAR(r.value.c1F / c.c1F, 1.0, relative);
  EXPECT_NEAR(r.value.c0F / c.c0F, 1.0, relative);
  EXPECT_NEAR(r.value.fpHz / parallelResonanceHz(c), 1.0, 1e-3 * relative);
  EXPECT_NEAR(r.value.q / qualityFactor(c), 1.0, relative);
}

TEST(Fit, RecoversTheCrystalInEveryFixture) {
  struct Row {
    const char* name;
    Fixture fixture;
    double termination;
    bool magnitudeOnly;
  };
  const Row rows[] = {
      {"series", Fixture::Series, kPiTerminationOhm, false},
      {"series |S21|", Fixture::Series, kPiTerminationOhm, true},
      {"shunt", Fixture::Shunt, kPiTerminationOhm, false},
      {"reflection", Fixture::Reflection, kPiTerminationOhm, false},
      {"pi", Fixture::Pi, kPiTerminationOhm, false},
      {"pi |S21|, 25 ohm", Fixture::Pi, 25.0, true},
      {"impedance", Fixture::Impedance, kPiTerminationOhm, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Sweep s = testing::sweepOf(modelIn(row.fixture, kTenMegahertz, row.termination),
                                     gridAround(kTenMegahertz), TraceNoise{0.005, 0.05}, 7);
    FitOptions options;
    options.fixture = row.fixture;
    options.terminationOhm = row.termination;
    options.magnitudeOnly = row.magnitudeOnly;
    const FitResult r = fitSweep(s, options);
    EXPECT_EQ(r.fixture, row.fixture);
    EXPECT_EQ(r.magnitudeOnly, row.magnitudeOnly);
    expectCrystal(r, kTenMegahertz, 2e-3);
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front().text;
    EXPECT_GT(r.sigma.r1Ohm, 0);
    EXPECT_FALSE(r.straysFitted);
    // The model follows the sweep to its noise of 0.06 %.
    EXPECT_LT(r.rms, 0.003);
    EXPECT_EQ(r.pointsUsed, static_cast<std::size_t>(std::count_if(
                                s.frequencyHz.begin(), s.frequencyHz.end(), [&](double f) {
                                  return f >= r.window.lowHz && f <= r.window.highHz;
                                })));
  }
}

TEST(Fit, SigmaShrinksWithTheNoise) {
  const Model m = modelIn(Fixture::Series, kTenMegahertz);
  const FitResult quiet = fitSweep(testing::sweepOf(m, gridAround(kTenMegahertz), {0.01, 0.1}));
  const FitResult loud = fitSweep(testing::sweepOf(m, gridAround(kTenMegahertz), {0.1, 1.0}));
  for (double ratio : {loud.sigma.fsHz / quiet.sigma.fsHz, loud.sigma.r1Ohm / quiet.sigma.r1Ohm,
                       loud.sigma.c0F / quiet.sigma.c0F}) {
    EXPECT_GT(ratio, 6.0);
    EXPECT_LT(ratio, 15.0);
  }
}

// With phase, Rs outside C0 changes the depth of the dip at fp but not the
// peak at fs, so R1 and Rs part; Cp beside C0 cannot part from it.
TEST(Fit, StraysPartRsFromR1ButNotCpFromC0) {
  Model m = modelIn(Fixture::Series, kTenMegahertz);
  m.strays = {0.8e-12, 3.0};
  FitOptions options;
  options.strays = true;
  const FitResult r =
      fitSweep(testing::sweepOf(m, gridAround(kTenMegahertz), {0.01, 0.1}, 3), options);
  ASSERT_TRUE(r.straysFitted);
  EXPECT_NEAR(r.strays.rsOhm, 3.0, 3 * r.straysSigma.rsOhm);
  EXPECT_NEAR(r.value.r1Ohm, 8.5, 3 * r.sigma.r1Ohm);
  EXPECT_LT(r.straysSigma.rsOhm, 0.5);
  EXPECT_NEAR((r.value.c0F + r.strays.cpF) / 4.0e-12, 1.0, 1e-3);
  EXPECT_TRUE(hasWarning(r.warnings, "c0_cp_together"));
}

TEST(Fit, UserWindowChoosesThePoints) {
  const Sweep s = testing::sweepOf(modelIn(Fixture::Series, kTenMegahertz),
                                   gridAround(kTenMegahertz), {0.01, 0.1});
  FitOptions options;
  const double fs = seriesResonanceHz(kTenMegahertz);
  options.window = FrequencyWindow{fs - 20e3, fs + 60e3};
  const FitResult r = fitSweep(s, options);
  std::size_t inside = 0;
  for (double f : s.frequencyHz) inside += f >= fs - 20e3 && f <= fs + 60e3;
  EXPECT_EQ(r.pointsUsed, inside);
  EXPECT_GE(r.window.lowHz, fs - 20e3);
  EXPECT_LE(r.window.highHz, fs + 60e3);
  expectCrystal(r, kTenMegahertz, 2e-3);
}

// A stepped sweep faster than the crystal rings down, made by the model of
// that sweep: the fit must find the trail, model the sweep, use every point of
// the window and recover the crystal and the time per point within their
// uncertainties, with phase and without. The crystal is like the measured
// one (Q near 800 000), the grid an analyser's 4.6875 Hz steps.
TEST(Fit, ModelsAStepSweepThatOutrunsTheCrystal) {
  const double fs = 10.004e6, l1 = 0.385;
  const double c1 = 1.0 / (std::pow(xtal::kTwoPi * fs, 2) * l1);
  Model m = modelIn(Fixture::Series, testing::crystalOf(30.0, l1, c1, 3.7e-12));
  const std::vector<double> grid = testing::uniformGrid(10.0025e6, 10.0065e6, 854);
  struct Row {
    double dwellS;
    bool magnitudeOnly;
  };
  for (const Row& row : {Row{0.3e-3, true}, Row{1e-3, true}, Row{3e-3, true}, Row{1e-3, false}}) {
    m.dwellS = row.dwellS;
    FitOptions options;
    options.magnitudeOnly = row.magnitudeOnly;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(row.dwellS * 1e3) + " ms per point" +
                   (row.magnitudeOnly ? ", |S21|" : ", S21") + ", seed " + std::to_string(seed));
      const FitResult r = fitSweep(testing::sweepOf(m, grid, {0.02, 0.2}, seed), options);
      ASSERT_TRUE(hasWarning(r.warnings, "stepped_sweep")) << "no stepped sweep modelled";
      const std::size_t inWindow =
          static_cast<std::size_t>(std::count_if(grid.begin(), grid.end(), [&](double f) {
            return f >= r.window.lowHz && f <= r.window.highHz;
          }));
      EXPECT_EQ(r.pointsUsed, inWindow) << "the trail's points should be fitted";
      const struct {
        const char* name;
        double got, sigma, truth;
      } values[] = {{"fs", r.value.fsHz, r.sigma.fsHz, fs},
                    {"R1", r.value.r1Ohm, r.sigma.r1Ohm, 30.0},
                    {"L1", r.value.l1H, r.sigma.l1H, l1},
                    {"C0", r.value.c0F, r.sigma.c0F, 3.7e-12},
                    {"T", r.model.dwellS, r.dwellSigmaS, row.dwellS}};
      for (const auto& v : values) {
        EXPECT_LT(std::fabs(v.got - v.truth), 5 * v.sigma + 1e-3 * v.truth)
            << v.name << " " << v.got << " +- " << v.sigma << ", true " << v.truth;
      }
    }
  }
}

// A scalar analyser's |S21| is what a vector analyser's sweep gives with
// --magnitude: the same fit, in every transmission fixture, without a word
// about a phase the file never had.
TEST(Fit, ScalarSweepIsTheMagnitudeOfAVectorOne) {
  for (Fixture fixture : {Fixture::Series, Fixture::Shunt, Fixture::Pi}) {
    SCOPED_TRACE(fixtureName(fixture));
    const Model m = modelIn(fixture, kTenMegahertz);
    const std::vector<double> grid = gridAround(kTenMegahertz);
    FitOptions options;
    options.fixture = fixture;
    const FitResult scalar = fitSweep(testing::scalarSweepOf(m, grid, {0.02, 0.2}, 7), options);
    options.magnitudeOnly = true;
    const FitResult vector = fitSweep(testing::sweepOf(m, grid, {0.02, 0.2}, 7), options);
    EXPECT_TRUE(scalar.magnitudeOnly);
    // The same to the rounding of |S21|.
    EXPECT_NEAR(scalar.value.r1Ohm / vector.value.r1Ohm, 1.0, 1e-9);
    EXPECT_NEAR(scalar.value.fsHz / vector.value.fsHz, 1.0, 1e-13);
    EXPECT_NEAR(scalar.value.c0F / vector.value.c0F, 1.0, 1e-9);
    EXPECT_EQ(scalar.warnings, vector.warnings);
    EXPECT_NEAR(scalar.value.r1Ohm / kTenMegahertz.r1Ohm, 1.0, 0.01);
  }
  FitOptions reflection;
  reflection.fixture = Fixture::Reflection;
  EXPECT_THROW(fitSweep(testing::scalarSweepOf(modelIn(Fixture::Series, kTenMegahertz),
                                               gridAround(kTenMegahertz)),
                        reflection),
               FitError);
}

TEST(Fit, RefusesSweepsItCannotFit) {
  const Model m = modelIn(Fixture::Series, kTenMegahertz);
  const Sweep good = testing::sweepOf(m, gridAround(kTenMegahertz));
  const double fs = seriesResonanceHz(kTenMegahertz);
  struct Row {
    const char* name;
    Sweep sweep;
    FitOptions options;
  };
  std::vector<Row> rows;
  rows.push_back({"five points", testing::sweepOf(m, testing::uniformGrid(9.9e6, 10.1e6, 5)), {}});
  // More than the readers take: the fit's memory would follow it.
  rows.push_back({"more points than the readers take",
                  testing::sweepOf(m, testing::uniformGrid(9.9e6, 10.1e6, kMostSweepPoints + 1)),
                  {}});
  Sweep falling = good;
  std::swap(falling.frequencyHz[10], falling.frequencyHz[11]);
  rows.push_back({"falling frequencies", falling, {}});
  Sweep nan = good;
  nan.s21[100] = Complex(std::nan(""), 0);
  rows.push_back({"a value not a number", nan, {}});
  Sweep huge = good;
  huge.s21[100] =
      Complex(std::pow(10.0, 4338.0 / 20.0), 0);  // "4338" dB: no square of it is finite
  rows.push_back({"a value of 4338 dB", huge, {}});
  Sweep far = good;
  far.frequencyHz.back() = 1e180;  // its squares overflow in the model
  rows.push_back({"a frequency of 1e180 Hz", far, {}});
  Sweep zero = good;
  zero.frequencyHz[0] = 0;
  rows.push_back({"a frequency of zero", zero, {}});
  Sweep flat = good;
  for (Complex& v : flat.s21) v = 0.5;
  rows.push_back({"no resonance", flat, {}});
  FitOptions outside;
  outside.window = FrequencyWindow{20e6, 21e6};
  rows.push_back({"window outside the sweep", good, outside});
  FitOptions narrow;
  narrow.window = FrequencyWindow{fs, fs + 1.0};
  rows.push_back({"window of one point", good, narrow});
  FitOptions backwards;
  backwards.window = FrequencyWindow{fs + 1e3, fs - 1e3};
  rows.push_back({"window backwards", good, backwards});
  FitOptions pi;
  pi.fixture = Fixture::Pi;
  pi.terminationOhm = 0;
  rows.push_back({"termination of zero", good, pi});
  FitOptions reflectionOfImpedance;
  reflectionOfImpedance.fixture = Fixture::Impedance;
  rows.push_back({"impedance fixture on S-parameters", good, reflectionOfImpedance});
  // Scrambled until the magnitude's best model had C1 / C0 too small for fp
  // to differ from fs (it ran up to 9.7e30 Hz): no crystal, not a fit.
  const char* const kNoCrystal = R"(# MHz S DB R 50
9.999066277 -0.0071 -4.290
9.999080471 -0.0076 -4.398
9.999094665 -0.0082 -4.515
9.999108859 -0.0088 -7.642
9.999123053 -0.0096 -4.778
9.999137248 -0.0104 -4.927
9.999151442 -0.0114 -5.089
9.999165636 -0.0125 -5.266
9.999179830 -0.0138 -5.460
9.999194024 -0.0352 -5.675
9.999208218 -0.0169 -5.913
9.999222412 -0.0190 -6.179
9.999236607 -0.0214 -6.477
9.999250801 -0.0243 -6.815
9.999264995 -0.0278 -7.200
9.999279189 -0.0322 -7.643
9.999293383 -0.0376 -8.159
)";
  // Its last point, which the readers now refuse (9.7e30 Hz is beyond any
  // analyser), is put in as they once read it.
  Sweep noCrystal = readSweep(kNoCrystal, "no-crystal.s1p");
  noCrystal.frequencyHz.push_back(9726666666666666666666666e6);
  // -12.853 dB at 9.9993785489 degrees.
  noCrystal.s11.push_back(std::polar(0.22769316816888094, 0.1745220788315978));
  rows.push_back({"fp no higher than fs", noCrystal, {}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      fitSweep(row.sweep, row.options);
      ADD_FAILURE() << "fitted";
    } catch (const FitError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

// On a clean sweep each classic method lands near the truth in what it can
// tell, and says NaN where it cannot.
TEST(Classic, EachMethodTellsWhatItCan) {
  const FitResult r = fitSweep(testing::sweepOf(modelIn(Fixture::Series, kTenMegahertz),
                                                gridAround(kTenMegahertz, 4001, 4001)));
  ASSERT_EQ(r.classic.size(), 3u);
  EXPECT_EQ(r.classic[0].method, kClassicBandwidth3Db);
  EXPECT_EQ(r.classic[1].method, kClassicPhase45);
  EXPECT_EQ(r.classic[2].method, kClassicFsFp);
  const double fs = seriesResonanceHz(kTenMegahertz);
  for (const ClassicEstimate& e : r.classic) {
    SCOPED_TRACE(e.method);
    EXPECT_NEAR(e.fsHz / fs, 1.0, 2e-6);
    EXPECT_NEAR(e.r1Ohm / 8.5, 1.0, 0.05);
    EXPECT_NEAR(e.l1H / 0.0102, 1.0, 0.05);
    EXPECT_NEAR(e.c1F / 2.49e-14, 1.0, 0.05);
  }
  EXPECT_TRUE(std::isnan(r.classic[0].c0F));
  EXPECT_TRUE(std::isnan(r.classic[1].c0F));
  EXPECT_NEAR(r.classic[2].c0F / 3.2e-12, 1.0, 0.02);

  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  const FitResult m =
      fitSweep(testing::sweepOf(modelIn(Fixture::Series, kTenMegahertz), gridAround(kTenMegahertz)),
               magnitude);
  EXPECT_TRUE(std::isnan(m.classic[1].fsHz));  // the phase method needs the phase
  EXPECT_NEAR(m.classic[0].l1H / 0.0102, 1.0, 0.05);
}

// The second peak as first written, point by point: each candidate's valleys
// searched to the main peak and to the edge (quadratic in the points).
std::optional<double> secondPeakByScan(const detail::WindowData& data,
                                       const detail::ResonanceFeatures& r,
                                       const std::vector<double>& g, double guardHz,
                                       const std::vector<double>& noise) {
  std::optional<double> found;
  double strongest = 0;
  const std::size_t n = g.size();
  for (std::size_t i = 3; i + 3 < n; ++i) {
    if (std::fabs(data.frequencyHz[i] - r.peakHz) <= guardHz) continue;
    bool top = true;
    for (std::size_t j = i - 3; j <= i + 3; ++j) top = top && g[j] <= g[i];
    if (!top) continue;
    const bool above = i > r.peakIndex;
    double towardMain = g[i], away = g[i];
    for (std::size_t j = i; j != r.peakIndex; above ? --j : ++j)
      towardMain = std::min(towardMain, g[j]);
    for (std::size_t j = i; j < n; above ? ++j : --j) {
      away = std::min(away, g[j]);
      if (j == 0) break;
    }
    const double valley = std::max(towardMain, away);
    if (g[i] > 1.4 * valley && g[i] - valley > 10 * noise[i] * g[i] && g[i] / valley > strongest) {
      strongest = g[i] / valley;
      found = data.frequencyHz[i];
    }
  }
  return found;
}

// The second-peak search in one pass each way finds what the point-by-point
// scan finds, on random landscapes of plateaus three points wide (which the
// search's median of five leaves as they are), the main peak anywhere.
TEST(Classic, SecondPeakInOnePassMatchesTheScan) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> level(0.1, 1.0);
  int found = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const std::size_t blocks = 20 + trial % 40;
    detail::WindowData data;
    data.magnitudeOnly = true;  // series: the quantity searched is |S21| itself
    std::vector<double> g;
    for (std::size_t b = 0; b < blocks; ++b) g.insert(g.end(), 3, level(random));
    const std::size_t mainBlock = static_cast<std::size_t>(random() % blocks);
    for (std::size_t k = 0; k < 3; ++k) g[3 * mainBlock + k] = 2.0;
    for (std::size_t i = 0; i < g.size(); ++i) {
      data.frequencyHz.push_back(1e6 + 10.0 * static_cast<double>(i));
      data.measured.push_back(g[i]);
    }
    data.leftOut.assign(g.size(), false);
    detail::ResonanceFeatures r;
    r.peakIndex = 3 * mainBlock + 1;
    r.peakHz = data.frequencyHz[r.peakIndex];
    r.bandwidthHz = 4.0;  // a guard of 20 Hz: the main peak's plateau
    const std::vector<double> noise(g.size(), 1e-3);
    const std::optional<double> expected = secondPeakByScan(data, r, g, 20.0, noise);
    EXPECT_EQ(detail::findSecondPeak(data, r, noise), expected);
    found += expected.has_value();
  }
  EXPECT_GT(found, 100) << "too few landscapes with a second peak to tell";
}

TEST(Parallel, ManySweepsAtOnceMatchOneByOne) {
  std::vector<Sweep> sweeps;
  const Model m = modelIn(Fixture::Series, kTenMegahertz);
  for (int seed = 0; seed < 12; ++seed) {
    sweeps.push_back(testing::sweepOf(m, gridAround(kTenMegahertz, 1001, 501), {0.05, 0.5}, seed));
  }
  sweeps[5].s21.assign(sweeps[5].size(), 0.5);  // one without a resonance
  const std::vector<FitOutcome> outcomes = fitSweeps(sweeps, {}, 4);
  ASSERT_EQ(outcomes.size(), sweeps.size());
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 5) {
      EXPECT_FALSE(outcomes[i].result.has_value());
      EXPECT_NE(outcomes[i].error.find("no resonance"), std::string::npos) << outcomes[i].error;
      continue;
    }
    ASSERT_TRUE(outcomes[i].result.has_value()) << outcomes[i].error;
    const FitResult alone = fitSweep(sweeps[i]);
    EXPECT_EQ(outcomes[i].result->value.fsHz, alone.value.fsHz);
    EXPECT_EQ(outcomes[i].result->value.c0F, alone.value.c0F);
  }
}

// An impedance CSV made from a reflection sweep (R = Z0 Re((1 + G) / (1 - G)),
// X likewise) carries the analyser's noise through the conversion: far from
// relative to |Z|, growing as |Z|^2 near fp and off resonance. Fitted, it
// tells what the reflection told: in every seed the truth lies within 3.5 of
// its uncertainties (the reflection's own fit needs 3 for the same noise)
// and the two fits agree within twice their combined uncertainty, with no
// word that the residuals miss the noise model.
TEST(Fit, AnImpedanceMadeFromAReflectionIsFittedWithItsNoise) {
  Model m;
  m.fixture = Fixture::Reflection;
  const double omega = xtal::kTwoPi * 10e6, l1 = 0.012665;
  m.crystal = testing::crystalOf(10.0, l1, 1.0 / (omega * omega * l1), 4e-12);
  const double fs = seriesResonanceHz(m.crystal), gap = parallelResonanceHz(m.crystal) - fs;
  const std::vector<double> grid =
      testing::mergedGrids(testing::uniformGrid(fs - 1.5 * gap, fs + 2.5 * gap, 3001),
                           testing::uniformGrid(fs - 5e3, fs + 5e3, 1001));
  const Parameters truth = {fs, 0, 10.0, l1, m.crystal.c1F, 4e-12, 0};
  const struct {
    const char* name;
    double Parameters::*value;
  } values[] = {{"fs", &Parameters::fsHz},
                {"R1", &Parameters::r1Ohm},
                {"L1", &Parameters::l1H},
                {"C1", &Parameters::c1F},
                {"C0", &Parameters::c0F}};
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const Sweep reflection = testing::sweepOf(m, grid, {0.02, 0.2}, seed);
    Sweep impedance;
    impedance.kind = Sweep::Kind::Impedance;
    impedance.frequencyHz = reflection.frequencyHz;
    for (const Complex g : reflection.s11) impedance.zOhm.push_back(50.0 * (1.0 + g) / (1.0 - g));
    const FitResult s11 = fitSweep(reflection), z = fitSweep(impedance);
    EXPECT_FALSE(hasWarning(z.warnings, "noise_model")) << "seed " << seed;
    for (const auto& v : values) {
      SCOPED_TRACE(std::string(v.name) + ", seed " + std::to_string(seed));
      const double error = z.value.*v.value - truth.*v.value;
      EXPECT_LT(std::fabs(error), 3.5 * z.uncertainty.*v.value)
          << error / z.uncertainty.*v.value << " uncertainties off";
      EXPECT_LT(std::fabs(z.value.*v.value - s11.value.*v.value),
                2 * std::hypot(z.uncertainty.*v.value, s11.uncertainty.*v.value));
    }
  }
}

// The fit counts its steps for a progress line: rising from 1 to kFitSteps,
// the last one last, also when it starts over without the phase.
TEST(Fit, CountsItsStepsToTheLast) {
  Model m = modelIn(Fixture::Series, kTenMegahertz);
  Sweep turned = testing::sweepOf(m, gridAround(kTenMegahertz), {0.02, 0.2}, 4);
  for (std::size_t i = 0; i < turned.size(); ++i) {
    turned.s21[i] *= std::polar(1.0, -xtal::kTwoPi * turned.frequencyHz[i] * 40e-9);
  }
  const struct {
    const char* name;
    Sweep sweep;
  } rows[] = {{"with phase", testing::sweepOf(m, gridAround(kTenMegahertz), {0.02, 0.2}, 4)},
              {"phase unusable", turned}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<int> steps;
    FitOptions options;
    options.onStep = [&](int step) { steps.push_back(step); };
    const FitResult r = fitSweep(row.sweep, options);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), kFitSteps);
    for (std::size_t i = 1; i < steps.size(); ++i) {
      EXPECT_TRUE(steps[i] > steps[i - 1] || steps[i] == 1) << steps[i - 1] << " " << steps[i];
    }
    EXPECT_EQ(r.magnitudeOnly, std::string(row.name) == "phase unusable");
  }
}

TEST(Parallel, RunsEachJobOnceAndPassesOnTheFirstError) {
  std::vector<std::atomic<int>> runs(100);
  forEachInParallel(runs.size(), 0, [&](std::size_t i) { ++runs[i]; });
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;

  EXPECT_THROW(forEachInParallel(50, 3,
                                 [](std::size_t i) {
                                   if (i == 7) throw std::runtime_error("seven");
                                 }),
               std::runtime_error);
  forEachInParallel(0, 4, [](std::size_t) { FAIL() << "no jobs"; });
}

}  // namespace
}  // namespace xtalfit
