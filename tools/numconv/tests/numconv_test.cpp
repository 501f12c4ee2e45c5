// numconv as a host sees it: the library loaded by path, StrHepToFloat called
// on 16-unit parameter cells that end at an inaccessible page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "test_host.h"

namespace {

// The Windows signature takes const wchar_t*, the portable one const char16_t*:
// the same 16-bit units behind one pointer.
using StrHepToFloatFn = double(const char16_t*);

constexpr std::size_t kCellUnits = 16;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string printable(const std::u16string& text) {
  std::string result;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      result.push_back(static_cast<char>(unit));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      result += escape;
    }
  }
  return "\"" + result + "\"";
}

class NumconvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.loaded()) << "numconv did not load";
    convert_ = library_.function<StrHepToFloatFn>("StrHepToFloat");
    ASSERT_NE(convert_, nullptr);
  }

  // Converts exactly these units, placed so that the last one is followed by
  // an inaccessible page.
  double convertUnits(const std::u16string& units) const {
    hxtest::GuardedMemory cell(units.size() * sizeof(char16_t));
    for (std::size_t i = 0; i < units.size(); ++i) hxtest::put(cell.data(), 2 * i, units[i]);
    return convert_(reinterpret_cast<const char16_t*>(cell.data()));
  }

  // A host cell: the text and its NUL, or 16 units without one.
  double convertCell(const std::u16string& text) const {
    return convertUnits(text.size() < kCellUnits ? text + u'\0' : text);
  }

  struct Row {
    std::u16string text;
    double expected;  // NaN: the text denotes no number
  };

  void expectConversions(const std::initializer_list<Row>& rows) const {
    for (const Row& row : rows) {
      SCOPED_TRACE(printable(row.text));
      const double got = convertCell(row.text);
      if (std::isnan(row.expected)) {
        EXPECT_TRUE(std::isnan(got)) << "got " << got << ", expected NaN";
      } else {
        EXPECT_EQ(got, row.expected);
      }
    }
  }

  hxtest::BuiltLibrary library_{"numconv"};
  StrHepToFloatFn* convert_ = nullptr;
};

TEST_F(NumconvTest, ReadsDecimalAndExponentForms) {
  expectConversions({
      {u"0", 0},
      {u"18", 18},
      {u"-3.5", -3.5},
      {u"+2", 2},
      {u".5", 0.5},
      {u"5.", 5},
      {u"1e3", 1e3},
      {u"1E-3", 1e-3},
      {u"2.5e+2", 250},
      {u"-1.25E-12", -1.25e-12},
      {u"007", 7},
      {u"1e308", 1e308},
      {u"4.9e-324", 4.9e-324},
  });
}

TEST_F(NumconvTest, ScaleFactorsTakeAnyCaseAndRoundOnce) {
  // Each value is compared exactly with the literal the text stands for.
  expectConversions({
      {u"2f", 2e-15},     {u"2F", 2e-15},       {u"18p", 18e-12},  {u"18P", 18e-12},
      {u"3n", 3e-9},      {u"3u", 3e-6},        {u"3U", 3e-6},     {u"3\u00B5", 3e-6},
      {u"3\u03BC", 3e-6}, {u"1m", 1e-3},        {u"1M", 1e-3},     {u"4.7k", 4.7e3},
      {u"4.7K", 4.7e3},   {u"1meg", 1e6},       {u"1MEG", 1e6},    {u"1Meg", 1e6},
      {u"2g", 2e9},       {u"2G", 2e9},         {u"1t", 1e12},     {u"1T", 1e12},
      {u"1e3meg", 1e9},   {u"5.57p", 5.57e-12}, {u"0.1u", 0.1e-6},
  });
}

TEST_F(NumconvTest, UnitsFollowTheScaleFactor) {
  expectConversions({
      {u"18pF", 18e-12},
      {u"18 pF", 18e-12},
      {u"10 %", 10},
      {u"10%", 10},
      {u"4.7kOhm", 4.7e3},
      {u"1megohm", 1e6},
      {u"1 MEG", 1e6},
      {u"5 ohm", 5},
      {u"32.768kHz", 32.768e3},
      {u"100 nH", 100e-9},
      {u"2.2\u00B5F", 2.2e-6},
      {u"47\u03A9", 47},
      {u"47\u2126", 47},
      {u"1 mohm", 1e-3},
      {u"1F", 1e-15},
      {u"12 V", 12},
      {u"8 MHz", 8e-3},  // M is milli, as in SPICE
  });
}

TEST_F(NumconvTest, SpacesAroundTheNumber) {
  expectConversions({
      {u"  18p  ", 18e-12},
      {u"\t5\t", 5},
      {u"     1.5e-3     ", 1.5e-3},  // 16 units, no NUL
      {u"               7", 7},       // 16 units, no NUL
      {u"1234567890123456", 1234567890123456.0},
  });
}

TEST_F(NumconvTest, AnythingElseIsNaN) {
  expectConversions({
      {u"", kNaN},       {u"   ", kNaN},       {u"abc", kNaN},      {u"k", kNaN},
      {u"%", kNaN},      {u".", kNaN},         {u"-", kNaN},        {u"+", kNaN},
      {u"e5", kNaN},     {u"1e", kNaN},        {u"1e+", kNaN},      {u"1eV", kNaN},
      {u"1,5", kNaN},    {u"1.2.3", kNaN},     {u"1 2", kNaN},      {u"1k2", kNaN},
      {u"4k7", kNaN},    {u"1%%", kNaN},       {u"10 % %", kNaN},   {u"%10", kNaN},
      {u"inf", kNaN},    {u"nan", kNaN},       {u"infinity", kNaN}, {u"0x1G", kNaN},
      {u"--1", kNaN},    {u"1-", kNaN},        {u"18p F", kNaN},    {u"1 k Ohm", kNaN},
      {u"1e400", kNaN},  {u"1e308k", kNaN},    {u"-1e308k", kNaN},  {u"\u0663", kNaN},
      {u"\uFF11", kNaN}, {u"5 \u00B0C", kNaN}, {u"1/2", kNaN},      {u"(5)", kNaN},
  });
}

TEST_F(NumconvTest, ReadsHexadecimalWholeNumbers) {
  expectConversions({
      {u"$10", 16},
      {u"x10", 16},
      {u"X10", 16},
      {u"0x10", 16},
      {u"0X10", 16},
      {u"0xff", 255},
      {u"$aBc", 2748},
      {u"  -0x10  ", -16},
      {u"+$64", 100},
      {u"$00000000064", 100},  // leading zeros are free
      {u"$7FFFFFFF", 2147483647},
      {u"$FFFFFFFF", -1},  // a 32-bit pattern, taken as signed
      {u"-$FFFFFFFF", 1},
      {u"$80000000", -2147483648.0},
      {u"-$80000000", kNaN},  // 2^31 is beyond 32 bits
      {u"$100000000", kNaN},  // nine significant digits
      {u"$", kNaN},
      {u"0x", kNaN},
      {u"x", kNaN},
      {u"$ 10", kNaN},
      {u"0x1f", 31},  // a hexadecimal digit, not femto
      {u"$10 %", kNaN},
      {u"$1.5", kNaN},
      {u"$-1", kNaN},
      {u"0x0x1", kNaN},
  });
}

TEST_F(NumconvTest, ReadsNoUnitPastTheNulOrTheCell) {
  // What follows the NUL inside the cell is not part of the text.
  EXPECT_EQ(convertUnits(std::u16string(u"5\0xyz", 5)), 5);
  EXPECT_EQ(convertUnits(std::u16string(u"18p\0", 4)), 18e-12);
  EXPECT_TRUE(std::isnan(convertUnits(std::u16string(1, u'\0'))));
  // Sixteen units and no NUL: the seventeenth would be on the guard page.
  EXPECT_EQ(convertUnits(u"0000000000000042"), 42);
}

TEST_F(NumconvTest, NullCellIsNaN) { EXPECT_TRUE(std::isnan(convert_(nullptr))); }

}  // namespace
