// The SI formatter: the carry into the next prefix at every boundary and for
// every count of digits, kept zeros, the prefixes' ends, a forced prefix.
#include "text/si_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace xtal {
namespace {

const char* const kPrefixes[] = {"f", "p", "n", "\u00B5", "m", "", "k", "M", "G", "T"};

std::string prefixAt(int exponent) { return kPrefixes[(exponent + 15) / 3]; }

// n nines as a mantissa of three whole digits: 1 -> "900", 4 -> "999.9".
std::string nines(int n) {
  std::string digits(static_cast<std::size_t>(n), '9');
  if (n < 3) digits.append(static_cast<std::size_t>(3 - n), '0');
  return digits.size() == 3 ? digits : digits.substr(0, 3) + "." + digits.substr(3);
}

TEST(SiText, CarriesIntoTheNextPrefixAtEveryBoundary) {
  // Just below each power of a thousand: close enough that rounding to the
  // digits reaches it (one prefix up, "1"), and far enough that it does not
  // (the prefix below, all nines).
  for (int exponent = -12; exponent <= 12; exponent += 3) {
    for (int digits = 1; digits <= 8; ++digits) {
      const double power = std::pow(10.0, exponent), unit = std::pow(10.0, -digits);
      SCOPED_TRACE("10^" + std::to_string(exponent) + ", " + std::to_string(digits) + " digits");
      const std::string ones = digits == 1 ? "1" : "1." + std::string(digits - 1, '0');
      EXPECT_EQ(siText(power * (1 - 0.1 * unit), "H", digits), "1 " + prefixAt(exponent) + "H");
      EXPECT_EQ(siText(power * (1 - 0.1 * unit), "H", digits, {true}),
                ones + " " + prefixAt(exponent) + "H");
      EXPECT_EQ(siText(-power * (1 - 0.1 * unit), "H", digits), "-1 " + prefixAt(exponent) + "H");
      EXPECT_EQ(siText(power * (1 - 0.6 * unit), "H", digits),
                nines(digits) + " " + prefixAt(exponent - 3) + "H");
      EXPECT_EQ(siExponent(power * (1 - 0.1 * unit), digits), exponent);
      EXPECT_EQ(siExponent(power * (1 - 0.6 * unit), digits), exponent - 3);
    }
  }
}

TEST(SiText, WritesEachCallersForm) {
  const struct {
    double value;
    const char* unit;
    int digits;
    SiStyle style;
    const char* text;
  } rows[] = {
      {0.9999996, "H", 6, {}, "1 H"},  // "1000 mH" before
      {0.9999996, "\u03A9", 6, {}, "1 \u03A9"},
      {2.7e-14, "F", 6, {}, "27 fF"},
      {0.0147, "H", 6, {}, "14.7 mH"},
      {5.51551e-12, "F", 6, {}, "5.51551 pF"},
      {4.7e-6, "F", 3, {}, "4.7 \u00B5F"},
      {4.7e-6, "F", 3, {false, "u"}, "4.7 uF"},
      {0.26511, "H", 6, {true, "u"}, "265.110 mH"},
      {9.55e-16, "F", 6, {true, "u"}, "0.955000 fF"},
      {999.9996, "ohm", 6, {true, "u"}, "1.00000 kohm"},
      {-2.5e3, "ohm", 3, {true, "u"}, "-2.50 kohm"},
      {0, "F", 3, {true, "u"}, "0.00 F"},
      {0, "F", 4, {}, "0 F"},
      {10003950.1234, "Hz", 10, {}, "10.00395012 MHz"},
      {1.5e18, "\u03A9", 6, {}, "1500000 T\u03A9"},  // beyond the prefixes
      {1e-19, "F", 3, {}, "0.0001 fF"},
      {NAN, "F", 3, {}, "nan F"},
      {-HUGE_VAL, "Hz", 3, {}, "-inf Hz"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(siText(row.value, row.unit, row.digits, row.style), row.text);
  }
}

TEST(SiText, TakesTheGivenPrefix) {
  // A range in the prefix of its upper end.
  EXPECT_EQ(siText(9.99e6, "Hz", 10, {}, siExponent(10.02e6, 10)), "9.99 MHz");
  EXPECT_EQ(siText(999.0, "Hz", 10, {}, 6), "0.000999 MHz");
  EXPECT_EQ(siText(1234.5, "Hz", 3, {true}, 0), "1230 Hz");
  // 0 in the prefix of what it stands beside (it had thirteen zeros in pF).
  EXPECT_EQ(siText(0.0, "F", 6, {true}, -12), "0.00000 pF");
  EXPECT_EQ(siText(0.0, "F", 6, {}, -12), "0 pF");
}

}  // namespace
}  // namespace xtal
