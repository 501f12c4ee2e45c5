// The fit of the real sweep of a 10 MHz crystal (tests/data, with its
// attribution): only |S21| is meaningful and the sweep outran the crystal's
// ring-down. The fit must say both, put fs at the measured peak, and follow
// |S21| better than the published fit of this crystal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fit.h"
#include "read_sweep.h"

namespace xtalfit {
namespace {

const std::string kFile = std::string(XTALFIT_TEST_DATA) + "/crystal-10MHz-25C.s2p";

// The published magnitude-only fit, with the crystal straight between two
// 50 ohm ports, and the window its RMS of 0.10 is taken over.
constexpr double kPublishedFsHz = 10.003950e6;
Model publishedModel() {
  Model m;
  const double l1 = 0.26511, w = 2 * M_PI * kPublishedFsHz;
  m.crystal = {42.46, l1, 1.0 / (w * w * l1), 8.36e-12};
  return m;
}
constexpr double kWindowLowHz = kPublishedFsHz - 1000, kWindowHighHz = kPublishedFsHz + 1700;

// RMS of |S21| over the published window, every point counted.
double rmsOverWindow(const Sweep& s, const Model& m) {
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double f = s.frequencyHz[i];
    if (f < kWindowLowHz || f > kWindowHighHz) continue;
    const double e = std::abs(responseOf(m, f)) - std::abs(s.s21[i]);
    sum += e * e;
    ++n;
  }
  return std::sqrt(sum / n);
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

bool has(const FitResult& r, const std::string& start) {
  for (const std::string& w : r.warnings) {
    if (w.rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(MeasuredSweep, FitFollowsTheMagnitudeAndSaysWhatTheDataCannotTell) {
  const Sweep s = readSweepFile(kFile);
  const double peak = measuredPeakHz(s);
  const double published = rmsOverWindow(s, publishedModel());

  struct Row {
    const char* name;
    FitOptions options;
  };
  FitOptions magnitude;
  magnitude.magnitudeOnly = true;
  FitOptions window = magnitude;
  window.window = FrequencyWindow{kWindowLowHz, kWindowHighHz};
  FitOptions strays;
  strays.strays = true;
  for (const Row& row :
       {Row{"defaults", {}}, Row{"--magnitude", magnitude},
        Row{"--magnitude on the published window", window}, Row{"--strays", strays}}) {
    SCOPED_TRACE(row.name);
    const FitResult r = fitSweep(s, row.options);
    const double rms = rmsOverWindow(s, r.model);
    const double fsPpm = (r.value.fsHz - peak) / peak * 1e6;
    const double peakPpm = (modelPeakHz(r.model, r.value.fsHz) - peak) / peak * 1e6;
    std::printf(
        "%-38s |S21| RMS %.4f over the published window (published fit %.4f), "
        "fit's own RMS %.4f; fs %+.2f ppm, model peak %+.2f ppm from the measured peak\n",
        row.name, rms, published, r.rms, fsPpm, peakPpm);
    EXPECT_TRUE(r.magnitudeOnly);
    EXPECT_LT(rms, 0.7 * published);
    EXPECT_LT(std::fabs(fsPpm), 5.0);
    EXPECT_LT(std::fabs(peakPpm), 1.0);
    if (!row.options.magnitudeOnly) {
      EXPECT_TRUE(has(r, "the phase of S21 is not usable"));
    }
    EXPECT_TRUE(has(r, "the response above fs trails"));
    // C0 is held, and so is reported without an uncertainty it does not have.
    EXPECT_TRUE(has(r, "C0 cannot be told from the magnitude alone"));
    EXPECT_TRUE(std::isnan(r.sigma.c0F));
    EXPECT_GE(r.value.c0F, 1e-12);
    EXPECT_LE(r.value.c0F, 10e-12);
  }
  EXPECT_NEAR(published, 0.10, 0.01);
}

}  // namespace
}  // namespace xtalfit
