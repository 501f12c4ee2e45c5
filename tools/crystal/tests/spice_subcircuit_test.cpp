// The subcircuits as ngspice reads them: names it keeps apart, and the
// crystal between its pins.
#include "crystal/spice_subcircuit.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "crystal/pi.h"

namespace xtal {
namespace {

// Runs the deck through ngspice -b; answers each "name = value" it prints,
// in order.
std::vector<std::pair<std::string, double>> ngspicePrints(const std::string& deck,
                                                          const std::string& file) {
  const std::string path = std::string(XTAL_CRYSTAL_TEST_OUTPUT "/") + file;
  std::ofstream(path) << deck;
  std::vector<std::pair<std::string, double>> printed;
  std::FILE* pipe = popen(("ngspice -b '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return printed;
  for (char line[512]; std::fgets(line, sizeof line, pipe) != nullptr;) {
    char name[128];
    double value = 0;
    if (std::sscanf(line, " %127s = %lf", name, &value) == 2) printed.emplace_back(name, value);
  }
  pclose(pipe);
  return printed;
}

TEST(SpiceSubcircuit, NgspiceKeepsConfusableNamesApart) {
  // Each name's subcircuit is a resistor of its own: an instance that
  // reached another's would draw another current.
  const std::vector<std::string> texts = {
      "10 MHz batch 7", "12 MHz batch 7",     "AB", "ab", "a b", "a_b", "a-b", "42", "",
      "\xC3\xA9",       std::string(300, 'x')};
  std::string deck = "* names\n", control = ".op\n.control\nrun\n";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = spiceSubcircuitName(texts[i]), n = std::to_string(i);
    deck += spiceSubcircuit(name, "a", "b", {{"R1", {"a", "b"}, i + 1.0}});
    deck += "V" + n + " in" + n + " 0 dc 1\nX" + n + " in" + n + " 0 " + name + "\n";
    control += "print i(v" + n + ")\n";
  }
  const auto printed = ngspicePrints(deck + control + "quit 0\n.endc\n.end\n", "names.cir");
  ASSERT_EQ(printed.size(), texts.size()) << deck;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].substr(0, 20) + ": " + spiceSubcircuitName(texts[i]));
    EXPECT_EQ(printed[i].first, "i(v" + std::to_string(i) + ")");
    EXPECT_NEAR(printed[i].second * -(i + 1.0), 1.0, 1e-5);  // ngspice prints 6 digits
  }
}

TEST(SpiceSubcircuit, NgspiceFindsTheCrystalBetweenItsPins) {
  // The "10 MHz HC-49" of the sample catalogue, driven by 1 V AC across its
  // pins at fs and at fp: the current is 1 / Z of R1, L1, C1 in series
  // across C0.
  const Crystal c{8.5, 0.0102, 2.49e-14, 3.2e-12};
  std::string deck = "* crystal\n" + crystalSubcircuit("q", c) + "V1 p 0 dc 0 ac 1\nX1 p 0 q\n";
  std::string control = ".control\n";
  const double frequencies[] = {seriesResonanceHz(c), parallelResonanceHz(c)};
  for (int i = 0; i < 2; ++i) {
    control += "ac lin 1 " + spiceNumber(frequencies[i]) + " " + spiceNumber(frequencies[i]) +
               "\nprint mag(i(v1))\n";
  }
  const auto printed = ngspicePrints(deck + control + "quit 0\n.endc\n.end\n", "crystal.cir");
  ASSERT_EQ(printed.size(), 2u) << deck;
  for (int i = 0; i < 2; ++i) {
    const std::complex<double> jw(0, kTwoPi * frequencies[i]);
    const std::complex<double> arm = c.r1Ohm + jw * c.l1H + 1.0 / (jw * c.c1F);
    const double expected = std::abs(1.0 / arm + jw * c.c0F);
    EXPECT_NEAR(printed[i].second / expected, 1.0, 1e-4) << "at " << frequencies[i] << " Hz";
  }
}

}  // namespace
}  // namespace xtal
