// The fitted crystal at a load: fL, its offset from the nominal, the trim
// sensitivity, the load that meets the nominal and the warning beyond 50 ppm,
// each checked against the circuit rather than against the formulas.
#include "xtalfit/report/load_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "crystal/crystal.h"

namespace xtalfit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The crystal of the measured sweep, as fitted: fs 10.003994 MHz, fp
// 10.004886 MHz.
FitResult fitOf(double c0SigmaF) {
  FitResult fit;
  fit.model.crystal = {30.5141, 0.385012, 0.657385e-15, 3.68725e-12};
  fit.value.fsHz = xtal::seriesResonanceHz(fit.model.crystal);
  fit.value.fpHz = xtal::parallelResonanceHz(fit.model.crystal);
  fit.value.c1F = fit.model.crystal.c1F;
  fit.value.c0F = fit.model.crystal.c0F;
  fit.sigma.fsHz = 0.85;
  fit.sigma.c1F = 0.016e-15;
  fit.sigma.c0F = c0SigmaF;
  // A systematic part of C1 alone (the others' not measured), and the two
  // combined as the fit combines them.
  fit.systematic = {kNaN, kNaN, kNaN, kNaN, 0.012e-15, kNaN, kNaN};
  fit.uncertainty = fit.sigma;
  fit.uncertainty.c1F = std::hypot(fit.sigma.c1F, fit.systematic.c1F);
  return fit;
}

// The reactance of the lossless crystal in series with the load: 0 at fL.
double loopReactance(const xtal::Crystal& c, double loadF, double hz) {
  const double w = 2 * std::acos(-1.0) * hz;
  const double motional = w * c.l1H - 1 / (w * c.c1F);
  return -1 / (w * c.c0F - 1 / motional) - 1 / (w * loadF);
}

TEST(LoadFigures, MeetTheCircuitAtEachLoadAndNominal) {
  const FitResult fit = fitOf(0.05e-12);
  const double fs = fit.value.fsHz, fp = fit.value.fpHz;
  const struct {
    const char* name;
    double loadF;
    std::optional<double> nominalHz;
    bool loadMeetsNominal;
    bool warned;
  } rows[] = {
      {"18 pF, nominal just below fL", 18e-12, 10004140.0, true, false},
      {"18 pF, nominal 60 ppm above fL", 18e-12, 10004145.7 * (1 + 60e-6), true, true},
      {"18 pF, no nominal", 18e-12, std::nullopt, false, false},
      {"series mode, nominal fs", 0, fs, false, false},
      {"series mode, nominal halfway to fp", 0, (fs + fp) / 2, true, false},
      {"series mode, nominal 80 ppm above fs", 0, fs * (1 + 80e-6), true, true},
      {"nominal below fs", 8e-12, fs * (1 - 100e-6), false, true},
      {"nominal above fp", 8e-12, fp * (1 + 100e-6), false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const LoadFigures load = loadFigures(fit, row.loadF, row.nominalHz);
    if (row.loadF > 0) {
      // fL is where the crystal's reactance meets the load's.
      const double step = 1e-3;
      EXPECT_LT(loopReactance(fit.model.crystal, row.loadF, load.flHz - step) *
                    loopReactance(fit.model.crystal, row.loadF, load.flHz + step),
                0);
      // The trim sensitivity is fL's slope in ppm per pF.
      const double up = loadFigures(fit, row.loadF + 1e-15, {}).flHz;
      const double down = loadFigures(fit, row.loadF - 1e-15, {}).flHz;
      EXPECT_NEAR(load.trimPpmPerPf, (up - down) / 2e-3 / load.flHz * 1e6,
                  1e-4 * std::abs(load.trimPpmPerPf));
      EXPECT_LT(load.trimFirstOrderPpmPerPf, load.trimPpmPerPf);  // larger in magnitude
    } else {
      EXPECT_EQ(load.flHz, fs);
      EXPECT_TRUE(std::isnan(load.trimPpmPerPf));
    }
    if (row.nominalHz) {
      EXPECT_NEAR(load.offsetPpm, (load.flHz - *row.nominalHz) / *row.nominalHz * 1e6, 1e-6);
    } else {
      EXPECT_TRUE(std::isnan(load.offsetPpm));
    }
    EXPECT_EQ(std::isfinite(load.loadForNominalF), row.loadMeetsNominal);
    if (row.loadMeetsNominal) {
      EXPECT_NEAR(loadFigures(fit, load.loadForNominalF, {}).flHz / *row.nominalHz, 1.0, 1e-12);
    }
    const std::optional<Warning> warning = offNominalWarning(load);
    EXPECT_EQ(warning.has_value(), row.warned);
    if (warning) {
      EXPECT_EQ(warning->code, "fl_off_nominal");
    }
  }
}

TEST(LoadFigures, SigmaFollowsTheValuesItComesFrom) {
  const double load = 18e-12;
  const FitResult fit = fitOf(0.05e-12);
  const LoadFigures figures = loadFigures(fit, load, {});
  // Each share alone, by moving its value one sigma with the others as they
  // are (L1 follows fs and C1): their root sum square.
  const auto moved = [&](double dFs, double dC1, double dC0) {
    xtal::Crystal c = fit.model.crystal;
    c.c1F += dC1;
    c.c0F += dC0;
    c.l1H = 1 / (std::pow(2 * std::acos(-1.0) * (fit.value.fsHz + dFs), 2) * c.c1F);
    return xtal::loadResonanceHz(c, load) - figures.flHz;
  };
  const double byFs = moved(fit.sigma.fsHz, 0, 0);
  const double byC1 = moved(0, fit.sigma.c1F, 0);
  const double byC0 = moved(0, 0, fit.sigma.c0F);
  EXPECT_NEAR(figures.flSigmaHz, std::sqrt(byFs * byFs + byC1 * byC1 + byC0 * byC0),
              0.01 * figures.flSigmaHz);
  EXPECT_GT(std::abs(byC1), std::abs(byFs)) << "at 18 pF C1's share dominates";

  // The uncertainty: the same shares of the combined parts, so noise and
  // systematic parts add as the fit's do; a systematic part is not known
  // where one of the values it comes from has none measured.
  const double byC1Combined = moved(0, fit.uncertainty.c1F, 0);
  EXPECT_NEAR(figures.flUncertaintyHz,
              std::sqrt(byFs * byFs + byC1Combined * byC1Combined + byC0 * byC0),
              0.01 * figures.flUncertaintyHz);
  EXPECT_GT(figures.flUncertaintyHz, figures.flSigmaHz);
  EXPECT_TRUE(std::isnan(figures.flSystematicHz));

  // C0 held: not known.
  EXPECT_TRUE(std::isnan(loadFigures(fitOf(kNaN), load, {}).flSigmaHz));
  EXPECT_TRUE(std::isnan(loadFigures(fitOf(kNaN), load, {}).flUncertaintyHz));
  // Series mode: fs's own.
  EXPECT_EQ(loadFigures(fitOf(kNaN), 0, {}).flSigmaHz, fit.sigma.fsHz);
}

}  // namespace
}  // namespace xtalfit
