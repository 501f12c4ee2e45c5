// The limiter's describing function, the start-up envelope it predicts and
// the reader of the deck's results. The deck itself is judged by ngspice
// through xtalhost (tools/xtalhost/tests/oscillator_judge.sh).
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/pi.h"
#include "oscillator/limiter.h"
#include "oscillator/transient_deck.h"

namespace xtal::oscillator {
namespace {

// tanh(x) = x - x^3 / 3 + ...: the fundamental of -(x sin t)^3 / 3 is
// -(x^3 / 4) sin t, so N(x) = 1 - x^2 / 4 for small x; for large x tanh is
// the sign, whose fundamental is 4 / pi.
TEST(Limiter, DescribingFunctionAtBothEnds) {
  EXPECT_EQ(tanhDescribingFunction(0.0), 1.0);
  EXPECT_NEAR(tanhDescribingFunction(0.01), 1.0 - 0.01 * 0.01 / 4, 1e-9);
  EXPECT_NEAR(tanhDescribingFunction(1000.0) * 1000.0 * kPi / 4.0, 1.0, 2e-3);
  double previous = 1.0;
  for (double x = 0.1; x < 100.0; x *= 1.7) {
    const double n = tanhDescribingFunction(x);
    EXPECT_LT(n, previous) << "x " << x;
    previous = n;
  }
}

TEST(Limiter, CurrentGivesTheAmplitudeAskedFor) {
  for (double margin : {1.3, 5.0, 100.0}) {
    SCOPED_TRACE("margin " + std::to_string(margin));
    const double gmCrit = 1e-5, gm = margin * gmCrit, amplitude = 0.7;
    const double imax = limiterCurrentFor(gm, gmCrit, amplitude);
    EXPECT_NEAR(gm * tanhDescribingFunction(gm * amplitude / imax) / gmCrit, 1.0, 1e-9);
  }
  EXPECT_TRUE(std::isnan(limiterCurrentFor(0.8e-5, 1e-5, 0.7)));
  EXPECT_TRUE(std::isnan(limiterCurrentFor(2e-5, 1e-5, 0.0)));
}

// The envelope starts at the linear growth rate and slows as the limiter
// takes the gain down to the critical one.
TEST(Limiter, EnvelopeRisesAtTheLinearRateFirst) {
  const PierceCircuit circuit{1e-4, std::nullopt, 1e6, 0.0, 3e-12, 2.2e-12, 2.2e-12};
  const PierceNetwork network(butterworthVanDyke(8, 0.0147, 2.7e-14, 5.57e-12), circuit);
  const double fs = 1.0 / (kTwoPi * std::sqrt(0.0147 * 2.7e-14));
  const ExactFigures figures = analyse(network, {7999908.9, fs / 92000 / 2, 30000});
  ASSERT_TRUE(figures.starts());
  const double amplitude = 0.5;
  const double imax = limiterCurrentFor(circuit.gmAPerV, figures.critical->gmAPerV, amplitude);
  const std::vector<EnvelopePoint> envelope =
      startupEnvelope(network, figures, imax, amplitude, 80);
  ASSERT_EQ(envelope.size(), 80u);
  EXPECT_NEAR(envelope.front().amplitudeV, amplitude / 1000, 1e-12);
  EXPECT_NEAR(envelope.back().amplitudeV, 0.99 * amplitude, 1e-9);
  const double firstRate =
      std::log(envelope[1].amplitudeV / envelope[0].amplitudeV) / envelope[1].timeS;
  EXPECT_NEAR(firstRate / figures.growthPerS, 1.0, 1e-3);
  // 60 dB at the linear rate is the start-up time; the limited rise is slower.
  EXPECT_GT(envelope.back().timeS, figures.startupS);
  for (std::size_t i = 1; i < envelope.size(); ++i) {
    EXPECT_GT(envelope[i].timeS, envelope[i - 1].timeS);
  }
}

TEST(TransientResults, ReadsWhatTheDeckPrints) {
  const char* complete =
      "step_s = 9.765729463257195e-10\n"
      "growth_per_s = 1.239937899463454e+02\n"
      "startup_frequency_hz = 7.999914069076790e+06\n"
      "startup_frequency_as_sampled_hz = 7.998308285897055e+06\n"
      "steady_frequency_hz = 7.999912700748000e+06\n"
      "steady_amplitude_v = 4.99988e-01\n"
      "amplitude_drift_per_s = -3.199e-03\n"
      "drive_level_w = 9.47e-07\n"
      "run_complete = 1.000000000000000e+00\n";
  const SimulatedFigures figures = readTransientResults(complete);
  EXPECT_EQ(figures.stepS, 9.765729463257195e-10);
  EXPECT_EQ(figures.growthPerS, 1.239937899463454e+02);
  EXPECT_EQ(figures.startupFrequencyAsSampledHz, 7.998308285897055e+06);
  EXPECT_EQ(figures.steadyAmplitudeV.value_or(0), 4.99988e-01);
  EXPECT_EQ(figures.driveLevelW.value_or(0), 9.47e-07);
  // A decaying start-up has no steady state.
  const SimulatedFigures decaying = readTransientResults(
      "step_s = 1e-9\ngrowth_per_s = -82.9\nstartup_frequency_hz = 8e6\n"
      "startup_frequency_as_sampled_hz = 7.998e6\nrun_complete = 1\n");
  EXPECT_FALSE(decaying.steadyFrequencyHz.has_value());
  EXPECT_EQ(decaying.growthPerS, -82.9);
}

TEST(TransientResults, RefusesWhatIsMissingOrNoNumber) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"no end", "step_s = 1e-9\ngrowth_per_s = 1\n", "before the run is complete"},
      {"a figure missing",
       "step_s = 1e-9\nstartup_frequency_hz = 8e6\nstartup_frequency_as_sampled_hz = 8e6\n"
       "run_complete = 1\n",
       "no growth_per_s"},
      {"a measurement that failed",
       "step_s = 1e-9\ngrowth_per_s = 1\nstartup_frequency_hz = 8e6\n"
       "startup_frequency_as_sampled_hz = 8e6\nsteady_amplitude_v = nan\nrun_complete = 1\n",
       "steady_amplitude_v is not a number"},
      {"empty", "", "before the run is complete"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      readTransientResults(row.text);
      ADD_FAILURE() << "accepted";
    } catch (const ResultsError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace xtal::oscillator
