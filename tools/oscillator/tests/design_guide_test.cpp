// The design guides' closed forms, rows worked by hand for two crystals of
// the sample catalogue, the E12 choice and the frequency budget.
#include <gtest/gtest.h>

#include <cmath>

#include "oscillator/design_guide.h"

namespace xtal::oscillator {
namespace {

// By hand: the 8 MHz HC-49 (R1 8 Ohm, C0 5.57 pF, C1 27 fF, L1 14.7 mH) for
// its entry's CL of 4.02 pF with Cs 3 pF: 2 (4.02 - 3) = 2.04 pF, E12 2.2
// pF, CL = 1.1 + 3 = 4.1 pF, fL = fs sqrt(1 + C1 / (C0 + CL)) =
// 7 988 763.826 Hz x 1.001 395 1 = 7 999 908.928 Hz. The 32.768 kHz tuning
// fork (R1 35 kOhm, C0 1.6 pF, C1 3.5 fF) for 12.5 pF: 19 pF, E12 18 pF, CL
// = 12 pF, fL = 32 768.150 Hz.
TEST(DesignGuide, HandWorkedRows) {
  struct Row {
    const char* name;
    double r1, c0, targetLoad, stray, rext, vpp;
    double fl;  // Hz, the lossless load resonance at the chosen CL
    double capacitor, load, esr, gmCrit, drive;
  };
  const Row rows[] = {
      // esr = 8 (1 + 5.57 / 4.1)^2 = 8 x 2.358 537^2; gm = 4 x 8 x (2 pi fL)^2 x (9.67 pF)^2;
      // drive = 8 x (pi fL (2.2 + 1.5) pF x 1 V)^2 / 2.
      {"8 MHz HC-49", 8, 5.57e-12, 4.02e-12, 3e-12, 0, 1.0, 7999908.927935, 2.2e-12, 4.1e-12,
       44.501559, 7.560191e-06, 3.458862e-08},
      // Rext adds to R1 in the guides' gm: 108 / 8 times the above.
      {"8 MHz HC-49, Rext 100 Ohm", 8, 5.57e-12, 4.02e-12, 3e-12, 100, 1.0, 7999908.927935, 2.2e-12,
       4.1e-12, 44.501559, 1.020626e-04, 3.458862e-08},
      // esr = 35 000 (1 + 1.6 / 12)^2 = 35 000 x 1.284 444; drive for 0.5 V peak to peak.
      {"32.768 kHz tuning fork", 35000, 1.6e-12, 12.5e-12, 3e-12, 0, 0.5, 32768.150347, 18e-12,
       12e-12, 44955.555556, 1.097664e-06, 1.762994e-08},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LoadChoice choice = loadCapacitorsFor(row.targetLoad, row.stray);
    EXPECT_NEAR(choice.capacitorF, row.capacitor, 1e-18);
    EXPECT_NEAR(choice.loadF, row.load, 1e-18);
    EXPECT_NEAR(esrAtLoadOhm(row.r1, row.c0, choice.loadF) / row.esr, 1.0, 1e-7);
    EXPECT_NEAR(gmCritClosedAPerV(row.r1, row.rext, row.fl, row.c0, choice.loadF) / row.gmCrit, 1.0,
                1e-6);
    EXPECT_NEAR(
        driveLevelClosedW(row.r1, row.fl, choice.capacitorF, row.stray, row.vpp) / row.drive, 1.0,
        1e-6);
  }
}

TEST(DesignGuide, NearestE12OnALogarithmicScale) {
  struct Row {
    double asked, expected;
  };
  const Row rows[] = {
      {2.04e-12, 2.2e-12},  // 2.2 / 2.04 = 1.078 is nearer than 2.04 / 1.8 = 1.133
      {19e-12, 18e-12},
      {1e-12, 1e-12},
      {9.5e-12, 10e-12},  // into the next decade
      {87e-12, 82e-12},
      {0.16e-12, 0.15e-12},
      // The geometric middle of 1.0 and 1.2 is 1.0954: 1.09 rounds down, 1.1 up.
      {1.09e-9, 1e-9},
      {1.1e-9, 1.2e-9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.asked * 1e12) + " pF");
    const std::optional<double> got = nearestE12(row.asked);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(*got / row.expected, 1.0, 1e-12);
  }
  for (double nonsense : {0.0, -1e-12, double(NAN), double(INFINITY)})
    EXPECT_FALSE(nearestE12(nonsense));
}

TEST(DesignGuide, NoLoadCapacitorAtOrBelowTheStrays) {
  for (double target : {3e-12, 2e-12, 0.0, -1e-12, double(NAN)}) {
    SCOPED_TRACE(target);
    EXPECT_THROW(loadCapacitorsFor(target, 3e-12), LoadError);
  }
  try {
    loadCapacitorsFor(3e-12, 3e-12);
  } catch (const LoadError& error) {
    EXPECT_STREQ(error.what(),
                 "a load capacitance of 3 pF is not above the 3 pF of stray capacitance: no "
                 "positive load capacitor gives it");
  }
}

// The 8 MHz crystal on 2.2 pF loads: fL 11.6 ppm below Fnom, a crystal of
// +-30 ppm, -143.97 ppm/pF and 5 % capacitors: 143.97 x 1.1 pF x 0.05 =
// 7.92 ppm of pulling, 49.53 ppm in all.
TEST(DesignGuide, BudgetAddsTheWorstCases) {
  BudgetInput input{-11.613421, 30, -143.96930191e12, 2.2e-12, 2.2e-12, 0.05, 50};
  Budget budget = frequencyBudget(input);
  EXPECT_NEAR(budget.offsetPpm, 11.613421, 1e-9);
  EXPECT_NEAR(budget.crystalPpm, 30, 1e-12);
  EXPECT_NEAR(budget.pullingPpm, 7.918312, 1e-6);
  EXPECT_NEAR(budget.worstPpm, 49.531733, 1e-6);
  EXPECT_TRUE(budget.ok);
  input.budgetPpm = 49;
  EXPECT_FALSE(frequencyBudget(input).ok);
  // Unequal capacitors pull through their series value: 1/(1/10 + 1/15) = 6 pF.
  input.cl1F = 10e-12;
  input.cl2F = 15e-12;
  EXPECT_NEAR(frequencyBudget(input).pullingPpm, 143.96930191 * 6 * 0.05, 1e-6);
}

}  // namespace
}  // namespace xtal::oscillator
