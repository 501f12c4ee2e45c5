// The fit of the real sweeps of a 10 MHz crystal at 25, 45 and 65 degrees C
// (tests/data, with their attribution): only |S21| is meaningful, and above
// fs the response trails far beyond what the crystal's steady state or a
// stepped sweep of any speed explains. The fit must say so, put fs at the
// measured peak, and follow |S21| better than the published fit of this
// crystal, at every temperature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "fit.h"
#include "read_sweep.h"

namespace xtalfit {
namespace {

const std::string kData = std::string(XTALFIT_TEST_DATA) + "/";
const std::string kFile = kData + "crystal-10MHz-25C.s2p";

// The published magnitude-only fit, with the crystal straight between two
// 50 ohm ports, and the window its RMS of 0.10 is taken over.
constexpr double kPublishedFsHz = 10.003950e6;
Model publishedModel() {
  Model m;
  const double l1 = 0.26511, w = xtal::kTwoPi * kPublishedFsHz;
  m.crystal = {42.46, l1, 1.0 / (w * w * l1), 8.36e-12};
  return m;
}
constexpr double kWindowBelowHz = 1000, kWindowAboveHz = 1700;

// RMS of |S21| over centre - 1 kHz ... centre + 1.7 kHz, every point counted,
// the model read as the sweep was taken.
double rmsOverWindow(const Sweep& s, const Model& m, double centreHz) {
  std::vector<double> f;
  std::vector<double> measured;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.frequencyHz[i] < centreHz - kWindowBelowHz ||
        s.frequencyHz[i] > centreHz + kWindowAboveHz)
      continue;
    f.push_back(s.frequencyHz[i]);
    measured.push_back(std::abs(s.s21[i]));
  }
  const std::vector<Complex> model = responseOf(m, f);
  double sum = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double e = std::abs(model[i]) - measured[i];
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(f.size()));
}

double measuredPeakHz(const Sweep& s) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s.s21[i]) > std::abs(s.s21[best])) best = i;
  }
  return s.frequencyHz[best];
}

// The model's own |S21| peak, found on a fine scan around its fs.
double modelPeakHz(const Model& m, double fsHz) {
  double best = fsHz, top = 0;
  for (double f = fsHz - 200; f <= fsHz + 200; f += 0.05) {
    const double v = std::abs(responseOf(m, f));
    if (v > top) {
      top = v;
      best = f;
    }
  }
  return best;
}

bool has(const FitResult& r, const char* code) { return hasWarning(r.warnings, code); }

TEST(MeasuredSweep, FitFollowsTheMagnitudeAndSaysWhatTheDataCannotTell) {
  const Sweep published = readSweepFile(kFile);
  const double publishedRms = rmsOverWindow(published, publishedModel(), kPublishedFsHz);
  EXPECT_NEAR(publishedRms, 0.10, 0.01);

  struct Row {
    const char* name;
    FitOptions options;
  };
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  FitOptions strays;
  strays.strays = true;
  // Each sweep's window: the published one at 25 degrees C, the same reach
  // around each other sweep's measured peak.
  for (const char* file : {"crystal-10MHz-25C.s2p", "crystal-10MHz-45C-excerpt.s2p",
                           "crystal-10MHz-65C-excerpt.s2p"}) {
    const Sweep s = readSweepFile(kData + file);
    const double peak = measuredPeakHz(s);
    const double centre = std::string(file) == "crystal-10MHz-25C.s2p" ? kPublishedFsHz : peak;
    FitOptions window = magnitude;
    window.window = FrequencyWindow{centre - kWindowBelowHz, centre + kWindowAboveHz};
    for (const Row& row :
         {Row{"defaults", {}}, Row{"--magnitude", magnitude},
          Row{"--magnitude on the published window", window}, Row{"--strays", strays}}) {
      SCOPED_TRACE(std::string(file) + ", " + row.name);
      const FitResult r = fitSweep(s, row.options);
      const double rms = rmsOverWindow(s, r.model, centre);
      const double fsPpm = (r.value.fsHz - peak) / peak * 1e6;
      const double peakPpm = (modelPeakHz(r.model, r.value.fsHz) - peak) / peak * 1e6;
      std::printf(
          "%-30s %-38s |S21| RMS %.4f over the published-style window (published fit at 25 C "
          "%.4f), fit's own RMS %.4f; fs %+.2f ppm, model peak %+.2f ppm from the measured "
          "peak\n",
          file, row.name, rms, publishedRms, r.rms, fsPpm, peakPpm);
      EXPECT_TRUE(r.magnitudeOnly);
      EXPECT_LT(rms, 0.7 * publishedRms);
      EXPECT_LT(std::fabs(fsPpm), 5.0);
      EXPECT_LT(std::fabs(peakPpm), 1.0);
      if (!row.options.magnitudeOnly) {
        EXPECT_TRUE(has(r, "phase_unusable"));
      }
      // The trail is no sweep outrunning the crystal: the model of that sweep
      // does not explain it, and it stays out.
      EXPECT_TRUE(has(r, "trail_left_out"));
      EXPECT_EQ(r.model.dwellS, 0.0);
      const auto inWindow =
          std::count_if(s.frequencyHz.begin(), s.frequencyHz.end(),
                        [&](double f) { return f >= r.window.lowHz && f <= r.window.highHz; });
      EXPECT_LT(r.pointsUsed + 50, static_cast<std::size_t>(inWindow)) << "the trail is fitted";
      // C0 is held, and so is reported without an uncertainty it does not have.
      EXPECT_TRUE(has(r, "c0_held"));
      EXPECT_TRUE(std::isnan(r.sigma.c0F));
      EXPECT_GE(r.value.c0F, 1e-12);
      EXPECT_LE(r.value.c0F, 10e-12);
    }
  }
}

}  // namespace
}  // namespace xtalfit
