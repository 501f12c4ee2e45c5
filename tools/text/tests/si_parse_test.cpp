// Scale letters in both meanings of "M", a unit after them, and one rounding.
#include "text/si_parse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace xtal {
namespace {

// Each row goes through readQuantity once, and the trace built from its text and letters tells
// apart rows that share a text: "10M" must give 1e7 under Si but 1e-2 under Spice.
TEST(ReadQuantity, SaysWhatMMeans) {
  constexpr ScaleLetters kSi = ScaleLetters::Si, kSpice = ScaleLetters::Spice;
  const struct {
    const char* text;
    // The unit the text may end with. It can collide with a scale letter: with unit "F", "18F"
    // must be 18 under Si, yet 18e-15 under Spice, where the F scales.
    const char* unit;
    ScaleLetters letters;
    const char* value;  // as a decimal text; nullptr: refused
  } rows[] = {
      {"10M", "Hz", kSi, "1e7"},
      {"10M", "Hz", kSpice, "1e-2"},
      {"10m", "Hz", kSi, "1e-2"},
      {"1meg", "", kSpice, "1e6"},
      {"1MEG", "", kSpice, "1e6"},
      {"1meg", "", kSi, nullptr},
      {"17m", "", kSpice, "17e-3"},
      {"18p", "F", kSpice, "18e-12"},
      {"18pF", "F", kSi, "18e-12"},
      {"18pf", "F", kSi, "18e-12"},
      {"18F", "F", kSi, "18"},
      {"18F", "F", kSpice, "18e-15"},
      {"10.5MHz", "Hz", kSi, "10.5e6"},
      {"10.5mhz", "Hz", kSi, "10.5e-3"},
      {"10500000Hz", "Hz", kSi, "1.05e7"},
      {"4.7\u00B5", "", kSi, "4.7e-6"},
      {"4.7\u03BCF", "F", kSpice, "4.7e-6"},
      {"2.2u", "", kSpice, "2.2e-6"},
      {"1e3k", "", kSi, "1e6"},
      {"3G", "", kSi, "3e9"},
      {"3g", "", kSpice, "3e9"},
      {"3g", "", kSi, nullptr},
      {"1T", "", kSi, "1e12"},
      {"-5k", "", kSi, "-5e3"},
      {"10 M", "Hz", kSi, nullptr},
      {"10M ", "Hz", kSi, nullptr},
      {"", "Hz", kSi, nullptr},
      {"M", "Hz", kSi, nullptr},
      {"Hz", "Hz", kSi, nullptr},
      {"10MM", "Hz", kSi, nullptr},
      {"10Mohm", "Hz", kSi, nullptr},
      {"1e400", "", kSi, nullptr},
      {"1e306k", "", kSi, nullptr},
      {"0x10", "", kSi, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.text) + (row.letters == kSi ? " (SI)" : " (SPICE)"));
    const std::optional<double> read = readQuantity(row.text, row.unit, row.letters);
    if (row.value == nullptr) {
      // The message after << is evaluated only when the expectation fails, so *read is reached
      // only when there is a value.
      EXPECT_FALSE(read.has_value()) << *read;
    } else {
      // ASSERT leaves the test here, before an empty optional is dereferenced below; the rows
      // after it are then not tried.
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, std::strtod(row.value, nullptr));  // one rounding
    }
  }
}

TEST(ScaleFactorAt, TakesTheLongestSpelling) {
  // "megohm" starts with both "m" and "meg"; length 3 shows that the longer one won, which leaves
  // "ohm" as the unit.
  EXPECT_EQ(scaleFactorAt(u"megohm", ScaleLetters::Spice)->length, 3u);
  EXPECT_EQ(scaleFactorAt(u"megohm", ScaleLetters::Spice)->powerOfTen, 6);
  EXPECT_EQ(scaleFactorAt(u"mohm", ScaleLetters::Spice)->powerOfTen, -3);
  EXPECT_EQ(scaleFactorAt(u"Mohm", ScaleLetters::Si)->powerOfTen, 6);
  EXPECT_FALSE(scaleFactorAt(u"ohm", ScaleLetters::Si).has_value());
  EXPECT_FALSE(scaleFactorAt(u"", ScaleLetters::Spice).has_value());
}

}  // namespace
}  // namespace xtal
