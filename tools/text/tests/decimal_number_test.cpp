// The one decimal reader: its form, its statuses, one rounding, the same
// answers for UTF-8 and UTF-16 text, and the shortest text of a double.
#include "text/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace xtal {
namespace {

std::u16string wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

TEST(ReadDecimal, TakesThePlainFormOnlyInBothEncodings) {
  const struct {
    const char* text;
    DecimalStatus status;
  } rows[] = {
      {"1", DecimalStatus::Read},
      {"-2.5", DecimalStatus::Read},
      {"+2.5", DecimalStatus::Read},
      {".5", DecimalStatus::Read},
      {"3.", DecimalStatus::Read},
      {"1.0E+06", DecimalStatus::Read},
      {"1e-3", DecimalStatus::Read},
      {"007", DecimalStatus::Read},
      {"", DecimalStatus::NotANumber},
      {".", DecimalStatus::NotANumber},
      {"-", DecimalStatus::NotANumber},
      {"+-1", DecimalStatus::NotANumber},
      {"1e", DecimalStatus::NotANumber},
      {"1e+", DecimalStatus::NotANumber},
      {" 1", DecimalStatus::NotANumber},
      {"1 ", DecimalStatus::NotANumber},
      {"1,5", DecimalStatus::NotANumber},
      {"0x10", DecimalStatus::NotANumber},
      {"inf", DecimalStatus::NotANumber},
      {"-infinity", DecimalStatus::NotANumber},
      {"nan", DecimalStatus::NotANumber},
      {"1k", DecimalStatus::NotANumber},
      {"1e999", DecimalStatus::OutOfRange},
      {"-1e999", DecimalStatus::OutOfRange},
      {"1e-999", DecimalStatus::OutOfRange},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    const DecimalRead narrow = readDecimal(std::string_view(row.text));
    const DecimalRead utf16 = readDecimal(std::u16string_view(wide(row.text)));
    EXPECT_EQ(narrow.status, row.status);
    EXPECT_EQ(utf16.status, row.status);
    if (row.status == DecimalStatus::Read) {
      EXPECT_EQ(narrow.value, std::strtod(row.text, nullptr));
      EXPECT_EQ(utf16.value, narrow.value);
    }
  }
  // A UTF-16 unit beyond ASCII is no digit, even where its low byte is one.
  EXPECT_EQ(readDecimal(std::u16string_view(u"1\u0131")).status, DecimalStatus::NotANumber);
  EXPECT_EQ(readDecimal(std::u16string_view(u"\u0131")).status, DecimalStatus::NotANumber);
  // A long number in UTF-16 is read as well as a short one.
  const std::string longNumber = "0." + std::string(200, '3');
  EXPECT_EQ(readDecimal(std::u16string_view(wide(longNumber))).value, 1.0 / 3.0);
}

TEST(ScanDecimal, FindsTheNumberAtTheStart) {
  const struct {
    const char16_t* text;
    bool found;
    std::size_t length, mantissa;
    long exponent;
  } rows[] = {
      {u"18p", true, 2, 2, 0},
      {u"-1.5e3k", true, 6, 4, 3},
      {u"1e", false, 0, 0, 0},
      {u"1e+x", false, 0, 0, 0},
      {u"e5", false, 0, 0, 0},
      {u".5meg", true, 2, 2, 0},
      {u"1e99999999", true, 10, 1, 100000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(
        std::string(std::u16string_view(row.text).begin(), std::u16string_view(row.text).end()));
    const std::optional<DecimalText> scanned = scanDecimal(std::u16string_view(row.text));
    ASSERT_EQ(scanned.has_value(), row.found);
    if (!scanned) continue;
    EXPECT_EQ(scanned->length, row.length);
    EXPECT_EQ(scanned->mantissaLength, row.mantissa);
    EXPECT_EQ(scanned->exponent, row.exponent);
  }
}

TEST(DecimalValue, FoldsTheScaleIntoOneRounding) {
  // 22 * 1e-12 is not the double nearest 22e-12; the reader's answer is.
  const std::u16string text = u"22";
  const DecimalText scanned = *scanDecimal(std::u16string_view(text));
  EXPECT_EQ(*decimalValue(text, scanned, -12), std::strtod("22e-12", nullptr));
  EXPECT_NE(22 * 1e-12, std::strtod("22e-12", nullptr));
  EXPECT_FALSE(decimalValue(text, scanned, 400).has_value());
  const std::u16string longMantissa(kLongestMantissa + 1, u'1');
  EXPECT_FALSE(decimalValue(longMantissa, *scanDecimal(std::u16string_view(longMantissa))));
}

TEST(ShortestDecimal, ReadsBackAsTheSameDouble) {
  for (double value :
       {0.1, 1.0 / 3.0, 2.49e-14, 8.5, -0.0102, 1e300, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max()}) {
    const std::string text = shortestDecimal(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    EXPECT_LE(text.size(), 24u) << text;
  }
  EXPECT_EQ(shortestDecimal(0.0102), "0.0102");
  EXPECT_EQ(shortestDecimal(HUGE_VAL), "inf");
}

}  // namespace
}  // namespace xtal
