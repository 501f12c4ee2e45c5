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
#include "xtalfit/fit/fit.h"
#include "xtalfit/sweep/read_sweep.h"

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
          "%.4f), fit's own RMS %.4f over its window, %.4f over the points fitted; fs %+.2f "
          "ppm, model peak %+.2f ppm from the measured peak; notch at fs + %.1f Hz +- %.1f "
          "Hz\n",
          file, row.name, rms, publishedRms, r.rms, r.rmsFitted, fsPpm, peakPpm,
          r.notchHz - r.value.fsHz, r.notchSigmaHz);
      EXPECT_TRUE(r.magnitudeOnly);
      EXPECT_LT(rms, 0.7 * publishedRms);
      EXPECT_LT(std::fabs(fsPpm), 5.0);
      EXPECT_LT(std::fabs(peakPpm), 1.0);
      if (!row.options.magnitudeOnly) {
        EXPECT_TRUE(has(r, "phase_unusable"));
      }
      // The trail is no sweep outrunning the crystal: the model of that sweep
      // does not explain it, and it stays out; the RMS counts it, the RMS of
      // the points fitted does not.
      EXPECT_TRUE(has(r, "trail_left_out"));
      EXPECT_EQ(r.model.dwellS, 0.0);
      const auto inWindow =
          std::count_if(s.frequencyHz.begin(), s.frequencyHz.end(),
                        [&](double f) { return f >= r.window.lowHz && f <= r.window.highHz; });
      EXPECT_EQ(r.pointsInWindow, static_cast<std::size_t>(inWindow));
      EXPECT_LT(r.pointsUsed + 50, r.pointsInWindow) << "the trail is fitted";
      ASSERT_EQ(r.leftOut.size(), 1u);
      EXPECT_GT(r.leftOut.front().lowHz, r.value.fsHz);
      EXPECT_GT(r.rms, 2 * r.rmsFitted);
      // C0 is held where the model's fp meets the measured notch (the
      // lowest point above fs, some 660 to 680 Hz above it), and so are
      // fp with the notch's sigma and C0 with what follows from it.
      EXPECT_TRUE(has(r, "c0_held"));
      EXPECT_FALSE(has(r, "fp_off_notch"));
      EXPECT_NEAR(r.notchHz - r.value.fsHz, 670, 20);
      EXPECT_NEAR(r.value.fpHz, r.notchHz, 1e-3);
      EXPECT_EQ(r.sigma.fpHz, r.notchSigmaHz);
      EXPECT_GT(r.sigma.c0F, 0);
      EXPECT_GE(r.value.c0F, 1e-12);
      EXPECT_LE(r.value.c0F, 10e-12);
      // The model's peak stands above the measured one, and a warning gives
      // both.
      EXPECT_TRUE(has(r, "peak_height"));
      // The fit is poor: a systematic part is measured, and the uncertainty
      // holds it.
      EXPECT_GT(r.systematic.l1H, 0);
      EXPECT_NEAR(r.uncertainty.l1H, std::hypot(r.sigma.l1H, r.systematic.l1H), 1e-12);
    }
  }
}

// The windows a user might pick instead of the default one, each side's reach
// beyond the resonance (below fs, above fp) shrunk or widened by up to 30 %,
// give values that agree with each other within twice their combined
// uncertainty: for fs, R1, L1 and C1, and for C0 and fp, at every
// temperature.
TEST(MeasuredSweep, WindowsAUserWouldPickAgreeWithinTheirUncertainty) {
  const struct {
    const char* name;
    double Parameters::*value;
  } values[] = {{"fs", &Parameters::fsHz}, {"R1", &Parameters::r1Ohm}, {"L1", &Parameters::l1H},
                {"C1", &Parameters::c1F},  {"C0", &Parameters::c0F},   {"fp", &Parameters::fpHz}};
  for (const char* file : {"crystal-10MHz-25C.s2p", "crystal-10MHz-45C-excerpt.s2p",
                           "crystal-10MHz-65C-excerpt.s2p"}) {
    SCOPED_TRACE(file);
    const Sweep s = readSweepFile(kData + file);
    const FitResult chosen = fitSweep(s);
    const double fs = chosen.value.fsHz, fp = chosen.value.fpHz;
    const double below = fs - chosen.window.lowHz, above = chosen.window.highHz - fp;
    std::vector<FitResult> fits;
    for (double low : {0.7, 1.0, 1.3}) {
      for (double high : {0.7, 1.0, 1.3}) {
        FitOptions options;
        options.window = FrequencyWindow{fs - low * below, fp + high * above};
        fits.push_back(fitSweep(s, options));
      }
    }
    for (const auto& v : values) {
      double worst = 0;
      for (std::size_t a = 0; a < fits.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
          const double apart = std::fabs(fits[a].value.*v.value - fits[b].value.*v.value);
          const double combined =
              std::hypot(fits[a].uncertainty.*v.value, fits[b].uncertainty.*v.value);
          worst = std::max(worst, apart / combined);
        }
      }
      std::printf(
          "%-30s %s: windows apart by at most %.2f of their combined uncertainty "
          "(%.7g +- %.3g, systematic %.3g)\n",
          file, v.name, worst, chosen.value.*v.value, chosen.uncertainty.*v.value,
          chosen.systematic.*v.value);
      EXPECT_LE(worst, 2.0) << v.name;
    }
  }
}

}  // namespace
}  // namespace xtalfit
