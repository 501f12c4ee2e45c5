// The crystal's figures against the circuit they come from, the catalogue's
// field order against the sample catalogue, the plausibility table at its
// edges, and the deck's numbers and names.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "catalogue/load_catalogue.h"
#include "crystal/catalogue_fields.h"
#include "crystal/crystal.h"
#include "crystal/pi.h"
#include "crystal/plausibility.h"
#include "crystal/spice_subcircuit.h"

namespace xtal {
namespace {

struct NamedCrystal {
  const char* name;
  Crystal crystal;
  double loadF;
};

// Three of the sample catalogue's crystals, a tuning fork to an overtone.
const NamedCrystal kCrystals[] = {
    {"32.768 kHz tuning fork", {35000, 6741.866, 3.5e-15, 1.6e-12}, 12.5e-12},
    {"8 MHz HC-49", {8, 0.0147, 2.7e-14, 5.57e-12}, 18e-12},
    {"24 MHz third overtone", {24, 0.01465874, 3e-15, 5.57e-12}, 8e-12},
};

// The lossless crystal's reactance at f: the motional arm's Xm across C0.
double motionalReactance(const Crystal& c, double f) {
  const double w = kTwoPi * f;
  return w * c.l1H - 1.0 / (w * c.c1F);
}
double losslessReactance(const Crystal& c, double f) {
  const double w = kTwoPi * f;
  return -1.0 / (w * c.c0F - 1.0 / motionalReactance(c, f));
}

TEST(CrystalFigures, MeetTheCircuitTheyComeFrom) {
  for (const NamedCrystal& row : kCrystals) {
    SCOPED_TRACE(row.name);
    const Crystal& c = row.crystal;
    const double fs = seriesResonanceHz(c), fp = parallelResonanceHz(c);
    const double fL = loadResonanceHz(c, row.loadF);
    // fs: the motional arm has no reactance (against the size of its terms).
    EXPECT_LT(std::abs(motionalReactance(c, fs)) / (kTwoPi * fs * c.l1H), 1e-12);
    // fp: the lossless admittance is 0, Xm = 1 / (w C0).
    EXPECT_NEAR(motionalReactance(c, fp) * kTwoPi * fp * c.c0F, 1.0, 1e-9);
    // fL: the crystal's reactance meets the load's, 1 / (w CL).
    EXPECT_NEAR(losslessReactance(c, fL) * kTwoPi * fL * row.loadF, 1.0, 1e-9);
    EXPECT_TRUE(fs < fL && fL < fp) << fs << " " << fL << " " << fp;
    EXPECT_EQ(loadResonanceHz(c, 0.0), fs);  // the catalogue's series mode
    // Q: fs over the band where the motional arm's |Xm| <= R1, whose edges
    // solve L1 w^2 -+ R1 w - 1/C1 = 0.
    const double root = std::sqrt(c.r1Ohm * c.r1Ohm + 4.0 * c.l1H / c.c1F);
    const double upper = (root + c.r1Ohm) / (2.0 * c.l1H), lower = (root - c.r1Ohm) / (2.0 * c.l1H);
    EXPECT_NEAR(qualityFactor(c) / (kTwoPi * fs / (upper - lower)), 1.0, 1e-9);
  }
}

TEST(CrystalFigures, TrimSensitivityIsTheDerivativeOfTheLoadResonance) {
  for (const NamedCrystal& row : kCrystals) {
    SCOPED_TRACE(row.name);
    const Crystal& c = row.crystal;
    const double h = row.loadF * 1e-4;
    const double slope = (loadResonanceHz(c, row.loadF + h) - loadResonanceHz(c, row.loadF - h)) /
                         (2.0 * h) / loadResonanceHz(c, row.loadF);
    const double exact = trimSensitivityPerF(c, row.loadF);
    EXPECT_NEAR(exact / slope, 1.0, 1e-6) << exact << " against " << slope;
    // The first-order form is off by about C1 / (C0 + CL), and only by that.
    const double share = c.c1F / (c.c0F + row.loadF);
    const double firstOrder = trimSensitivityFirstOrderPerF(c, row.loadF);
    EXPECT_NEAR(firstOrder / exact - 1.0, share, share * 1e-9);
  }
  for (double load : {0.0, -1e-12, std::nan("")}) {
    EXPECT_TRUE(std::isnan(trimSensitivityPerF(kCrystals[1].crystal, load))) << load;
    EXPECT_TRUE(std::isnan(trimSensitivityFirstOrderPerF(kCrystals[1].crystal, load))) << load;
  }
}

TEST(CrystalFigures, LoadCapacitanceForAFrequencyInvertsTheLoadResonance) {
  for (const NamedCrystal& row : kCrystals) {
    SCOPED_TRACE(row.name);
    const Crystal& c = row.crystal;
    const double fL = loadResonanceHz(c, row.loadF);
    EXPECT_NEAR(loadCapacitanceForHz(c, fL) / row.loadF, 1.0, 1e-6);
    // Only between fs and fp does a load put the crystal there.
    const double fs = seriesResonanceHz(c), fp = parallelResonanceHz(c);
    for (double hz : {fs, fs * (1 - 1e-6), fp, fp * (1 + 1e-6), 0.0, std::nan("")}) {
      EXPECT_TRUE(std::isnan(loadCapacitanceForHz(c, hz))) << hz;
    }
  }
}

TEST(CatalogueFields, AreTheSampleCatalogueOrderAndMapEachValue) {
  const Catalogue sample = loadCatalogueFile(XTAL_SAMPLE_CATALOGUE);
  ASSERT_GE(sample.fields().size(), kCrystalFieldCount);
  for (std::size_t i = 0; i < kCrystalFieldCount; ++i) {
    const std::u16string& name = sample.fields()[i].name;
    EXPECT_EQ(std::string(name.begin(), name.end()), kCrystalFields[i].name) << "field " << i;
  }
  // Each field lands in its own member, and back.
  const CrystalFieldValues values = {1.0, 2.0, 3.0, 4.0};
  const Crystal crystal = crystalFromFields(values);
  EXPECT_EQ(crystal.r1Ohm, 1.0);
  EXPECT_EQ(crystal.c1F, 2.0);
  EXPECT_EQ(crystal.c0F, 3.0);
  EXPECT_EQ(crystal.l1H, 4.0);
  EXPECT_EQ(fieldsOf(crystal), values);
}

TEST(Plausibility, RangesIncludeTheirEdgesOnly) {
  for (CrystalFigure figure : {CrystalFigure::SeriesResonance, CrystalFigure::QualityFactor,
                               CrystalFigure::CapacitanceRatio, CrystalFigure::ShuntCapacitance}) {
    const PlausibleRange& range = plausibleRange(figure);
    SCOPED_TRACE(range.name);
    EXPECT_EQ(range.figure, figure);
    EXPECT_TRUE(range.low > 0 && range.low < range.high);
    EXPECT_TRUE(plausible(figure, range.low));
    EXPECT_TRUE(plausible(figure, range.high));
    EXPECT_FALSE(plausible(figure, std::nextafter(range.low, 0.0)));
    EXPECT_FALSE(plausible(figure, std::nextafter(range.high, HUGE_VAL)));
    EXPECT_FALSE(plausible(figure, std::nan("")));
    EXPECT_FALSE(plausible(figure, HUGE_VAL));
  }
  // Every sample crystal passes every range.
  for (const NamedCrystal& row : kCrystals) {
    const Crystal& c = row.crystal;
    EXPECT_TRUE(plausible(CrystalFigure::SeriesResonance, seriesResonanceHz(c))) << row.name;
    EXPECT_TRUE(plausible(CrystalFigure::QualityFactor, qualityFactor(c))) << row.name;
    EXPECT_TRUE(plausible(CrystalFigure::CapacitanceRatio, c.c0F / c.c1F)) << row.name;
    EXPECT_TRUE(plausible(CrystalFigure::ShuntCapacitance, c.c0F)) << row.name;
  }
}

TEST(SpiceNumber, ReadsBackAsTheSameDoubleInFewDigits) {
  const struct {
    double value;
    const char* text;  // when the shortest text is known
  } rows[] = {
      {8.5, "8.5"},
      {0.0102, "0.0102"},  // %.17g: 0.010200000000000001
      {2.49e-14, "2.49e-14"},
      {0.1 + 0.2, nullptr},
      {1.0 / 3.0, nullptr},
      {6741.866, "6741.866"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::denorm_min(), nullptr},
      {std::numeric_limits<double>::max(), nullptr},
  };
  for (const auto& row : rows) {
    const std::string text = spiceNumber(row.value);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), row.value);
    if (row.text != nullptr) {
      EXPECT_EQ(text, row.text);
    }
  }
}

bool isSpiceName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(SpiceSubcircuitName, KeepsWhatItCanAndNeverJoinsTwoTexts) {
  const struct {
    const char* text;
    const char* readable;  // the name, or the part before "_" and the hash
    bool kept;             // the text is the name as it is
  } rows[] = {
      {"x1", "x1", true},
      {"xtal_8", "xtal_8", true},
      {"10 MHz batch 7", "10_MHz_batch_7", false},
      {"12 MHz batch 7", "12_MHz_batch_7", false},
      {"10 MHz HC-49", "10_MHz_HC_49", false},
      {"42", "42", true},
      {"X1", "X1", false},  // SPICE reads it as x1
      {"a.b c", "a_b_c", false},
      {"a_b_c", "a_b_c", true},
      {"a__b", "a_b", false},
      {"_a", "a", false},
      {"Q\xC3\xA9", "Q", false},
      {"\xC3\xA9", "xtal", false},
      {"", "xtal", false},
      {"a\nb\x1b[2J", "a_b_2J", false},
  };
  std::set<std::string> names;
  for (const auto& row : rows) {
    const std::string name = spiceSubcircuitName(row.text);
    SCOPED_TRACE(std::string(row.text) + " -> " + name);
    EXPECT_TRUE(isSpiceName(name));
    EXPECT_EQ(name, spiceSubcircuitName(row.text));  // the same on every run
    if (row.kept) {
      EXPECT_EQ(name, row.readable);
    } else {
      const std::string readable(row.readable);
      ASSERT_EQ(name.size(), readable.size() + 9);
      EXPECT_EQ(name.substr(0, readable.size() + 1), readable + "_");
    }
    EXPECT_TRUE(names.insert(folded(name)).second) << "a second text gave " << name;
  }
}

TEST(SpiceSubcircuitName, StaysShortForALongName) {
  const std::string name = spiceSubcircuitName(std::string(30000, 'a'));
  EXPECT_EQ(name.size(), 40u + 9u) << name;
  EXPECT_NE(name, spiceSubcircuitName(std::string(30001, 'a')));
}

}  // namespace
}  // namespace xtal
