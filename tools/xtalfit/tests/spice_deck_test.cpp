// The ngspice deck, judged by ngspice: run as it is, its fixture must give the
// measured quantity that the circuit's own formulas give, in every fixture.
#include "xtalfit/report/spice_deck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "crystal/pi.h"
#include "crystal/spice_subcircuit.h"

namespace xtalfit {
namespace {

// The "10 MHz HC-49" of the sample catalogue.
Crystal sampleCrystal() { return {8.5, 0.0102, 2.49e-14, 3.2e-12}; }

// The quantity each fixture measures, from the circuit alone.
Complex expectedQuantity(const Model& model, double hz) {
  const Complex jw(0, xtal::kTwoPi * hz);
  const Crystal& c = model.crystal;
  const Complex motional = c.r1Ohm + jw * c.l1H + 1.0 / (jw * c.c1F);
  const auto parallel = [](Complex a, Complex b) { return a * b / (a + b); };
  Complex z = parallel(motional, 1.0 / (jw * c.c0F));
  z = model.strays.rsOhm + z;
  if (model.strays.cpF > 0) z = parallel(z, 1.0 / (jw * model.strays.cpF));
  const double z0 = model.z0Ohm;
  switch (model.fixture) {
    case Fixture::Series:
      return 2 * z0 / (2 * z0 + z);
    case Fixture::Shunt:
      return 2.0 * z / (2.0 * z + z0);
    case Fixture::Reflection:
      return (z - z0) / (z + z0);
    case Fixture::Pi:
      return 2 * model.terminationOhm / (2 * model.terminationOhm + z);
    case Fixture::Impedance:
      break;
  }
  return z;
}

// Where the magnitude of the fixture's quantity is highest (peak) or lowest
// within 300 Hz of hz, to 0.01 Hz.
double extremeNear(const Model& model, double hz, bool peak) {
  double best = hz, bestMagnitude = peak ? 0.0 : 1e300;
  for (double f = hz - 300; f <= hz + 300; f += 0.01) {
    const double magnitude = std::abs(expectedQuantity(model, f));
    if (peak ? magnitude > bestMagnitude : magnitude < bestMagnitude) {
      best = f;
      bestMagnitude = magnitude;
    }
  }
  return best;
}

// The measurements ngspice prints: "name = value".
std::map<std::string, double> runNgspice(const std::string& deck, const std::string& name) {
  const std::string path = std::string(XTALFIT_TEST_OUTPUT "/") + name + ".cir";
  // The unnamed stream is closed at the end of this statement, so the deck is complete on disk
  // before ngspice opens it.
  std::ofstream(path) << deck;
  const std::string command = "ngspice -b '" + path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::map<std::string, double> measured;
  // An empty map stands for a failed start; the caller's check of the key then reports it.
  if (pipe == nullptr) return measured;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char key[128];
    double value = 0;
    // Lines of any other form are passed over. The name must be followed by a space, since %s
    // reads up to white space, and 127 characters leave room for the closing null.
    if (std::sscanf(line, " %127s = %lf", key, &value) == 2) measured[key] = value;
  }
  pclose(pipe);
  return measured;
}

TEST(SpiceDeck, NgspiceMeasuresWhatTheCircuitGives) {
  const struct {
    const char* name;
    Fixture fixture;
    Strays strays;
    const char* vector;
    bool peak;  // the resonance is the quantity's highest point, else its lowest
  } rows[] = {
      {"series", Fixture::Series, {}, "s21", true},
      {"series with strays", Fixture::Series, {1.5e-12, 2.0}, "s21", true},
      {"shunt", Fixture::Shunt, {}, "s21", false},
      {"reflection", Fixture::Reflection, {0.8e-12, 0.5}, "s11", false},
      {"pi", Fixture::Pi, {}, "s21", true},
      {"impedance", Fixture::Impedance, {}, "z", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FittedFile fit;
    fit.file = "bench\nrow.s2p";  // a line end in a name must stay in the comment
    FitResult& r = fit.result;
    r.fixture = row.fixture;
    r.model.fixture = row.fixture;
    r.model.z0Ohm = 50;
    r.model.terminationOhm = 12.5;
    r.model.crystal = sampleCrystal();
    r.model.strays = row.strays;
    r.straysFitted = row.strays.cpF > 0;
    r.value.fsHz = seriesResonanceHz(r.model.crystal);
    r.value.fpHz = parallelResonanceHz(r.model.crystal);
    r.window = {r.value.fsHz - 20e3, r.value.fpHz + 20e3};
    // Dense enough that ngspice's interpolation at fs and fp is far below
    // the tolerance: 0.8 Hz steps across a resonance 130 Hz wide.
    r.pointsUsed = 100001;

    const std::string deck = spiceDeck(fit, "10 MHz HC-49");
    const std::string subckt = xtal::spiceSubcircuitName("10 MHz HC-49");
    EXPECT_EQ(subckt.rfind("10_MHz_HC_49_", 0), 0u) << subckt;
    EXPECT_NE(deck.find(".subckt " + subckt + " 1 2\n"), std::string::npos) << deck;
    EXPECT_NE(deck.find(".ends " + subckt + "\n"), std::string::npos) << deck;
    EXPECT_NE(deck.find("bench?row.s2p"), std::string::npos) << deck;
    const std::map<std::string, double> measured =
        runNgspice(deck, xtal::spiceSubcircuitName(row.name));
    for (const auto& [point, hz] : {std::pair<const char*, double>{"fs", r.value.fsHz},
                                    std::pair<const char*, double>{"fp", r.value.fpHz}}) {
      const std::string key = std::string(row.vector) + "_at_" + point;
      const double expected = std::abs(expectedQuantity(r.model, hz));
      ASSERT_EQ(measured.count(key), 1u) << "ngspice measured no " << key << " from\n" << deck;
      EXPECT_NEAR(measured.at(key) / expected, 1.0, 1e-3)
          << key << ": ngspice " << measured.at(key) << ", the circuit " << expected;
    }
    // The resonance is the circuit's own peak or dip next to fs, told to
    // 0.1 ppm, not an edge of the sweep.
    const std::string resonance = std::string(row.vector) + "_resonance_hz";
    ASSERT_EQ(measured.count(resonance), 1u) << "ngspice measured no " << resonance << deck;
    const double expected = extremeNear(r.model, r.value.fsHz, row.peak);
    EXPECT_NEAR(measured.at(resonance) / expected - 1.0, 0.0, 0.1e-6)
        << resonance << ": ngspice " << measured.at(resonance) << " Hz, the circuit " << expected
        << " Hz";
  }
}

}  // namespace
}  // namespace xtalfit
