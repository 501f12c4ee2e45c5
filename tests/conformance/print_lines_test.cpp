// PrintCompo: the print lines, one per call.
#include <gtest/gtest.h>

#include <climits>

#include "catalogue_host.h"
#include "host_text_checks.h"
#include "localized_texts.h"

namespace hxtest {
namespace {

// Identity strings 5, 2, 3, 4 and 1, joined by spaces; the web address is
// the build's setting.
const std::u16string kIdentityLine = [] {
  const std::string line =
      std::string("HepXtal Ozy V16.0 ") + HX_TEST_WEB_ADDRESS + " Composant Quartz";
  return std::u16string(line.begin(), line.end());
}();

constexpr double kUnsetA = 7.25;
constexpr double kUnsetB = 8.5;
constexpr std::uint8_t kUnsetDone = 0xEE;

// One PrintCompo call and what it left in the host's variables, which start
// as kUnsetA, kUnsetB and kUnsetDone.
struct Printed {
  std::uint32_t failure;
  std::uint8_t answer;
  double numberA;
  double numberB;
  std::uint8_t done;
};

Printed print(GuardedText& dest, std::int32_t capacity, std::int32_t line,
              std::uint16_t language = 9) {
  auto* printCompo = pluginExport<PrintCompoFn>("PrintCompo");
  Printed printed{0, 0xEE, kUnsetA, kUnsetB, kUnsetDone};
  printed.failure = failureOf([&] {
    printed.answer = printCompo(0x61, dest.data(), capacity, line, language, 0x66, &printed.numberA,
                                &printed.numberB, &printed.done);
  });
  return printed;
}

struct LineCase {
  std::int32_t line;
  std::u16string text;  // empty with done: no line written
  bool done = false;
};

// Prints each line in turn at `capacity` and checks it, and that each call
// listed the whole catalogue once.
void expectLines(CatalogueDouble& catalogue, const std::vector<LineCase>& cases,
                 std::int32_t capacity, int records) {
  for (const LineCase& row : cases) {
    SCOPED_TRACE("line " + std::to_string(row.line));
    catalogue.clearLog();
    GuardedText dest(static_cast<std::size_t>(capacity));
    const auto before = unitsOf(dest);
    const Printed printed = print(dest, capacity, row.line);
    EXPECT_EQ(printed.failure, 0u);
    EXPECT_EQ(printed.answer, 0);
    EXPECT_EQ(catalogue.log(), listingLog(records));
    if (row.done) {
      EXPECT_EQ(printed.done, 1);
      EXPECT_EQ(unitsOf(dest), before) << "dest written past the last line";
      EXPECT_EQ(printed.numberA, kUnsetA);
      EXPECT_EQ(printed.numberB, kUnsetB);
      continue;
    }
    expectWritten(dest, before, row.text);
    EXPECT_EQ(printed.done, 0);
    EXPECT_EQ(printed.numberA, row.line == 0 ? -1.0 : 0.0);
    EXPECT_EQ(printed.numberB, -1.0);
  }
}

using PrintCompo = CatalogueHost;

TEST_F(PrintCompo, PrintsTheHeadingTheEntriesAndTheIdentity) {
  expectLines(*catalogue,
              {{0, u"Components HepXtal: Quartz:"},
               {1, u"A"},
               {2, u"B"},
               {3, kIdentityLine},
               {4, u"", true},
               {5, u"", true},
               {INT_MAX, u"", true}},
              255, 2);
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(PrintCompo, PrintsTheHeadingAndTheIdentityForAnEmptyCatalogue) {
  bindCatalogue("catalg", {});
  expectLines(*catalogue, {{0, u"Components HepXtal: Quartz:"}, {1, kIdentityLine}, {2, u"", true}},
              255, 0);
}

TEST_F(PrintCompo, NamesTheKindInTheHostsLanguage) {
  for (const LocalizedTexts& row : kLocalizedTexts) {
    SCOPED_TRACE(row.name);
    GuardedText dest(64);
    print(dest, dest.capacity(), 0, row.language);
    EXPECT_EQ(dest.text(),
              u"Components HepXtal: " + row.heading.substr(1, row.heading.size() - 2) + u":");
  }
}

// The lines come from the whole listing; the capacity cuts only the line
// written, so a small buffer loses no entries.
TEST_F(PrintCompo, CutsOnlyTheLineWrittenToTheCapacity) {
  expectLines(*catalogue,
              {{0, u"Components "}, {1, u"A"}, {2, u"B"}, {3, u"HepXtal Ozy"}, {4, u"", true}}, 12,
              2);
  expectLines(*catalogue, {{0, u""}, {2, u""}, {3, u""}, {4, u"", true}}, 1, 2);
}

TEST_F(PrintCompo, RaisesForACapacityBelowOneWhenALineIsWritten) {
  for (const CapacityFailure& row : kCapacitiesBelowOne) {
    for (const std::int32_t line : {0, 1, 3, 4}) {
      SCOPED_TRACE("capacity " + std::to_string(row.capacity) + ", line " + std::to_string(line));
      catalogue->clearLog();
      GuardedText dest(4);
      const auto before = unitsOf(dest);
      const Printed printed = print(dest, row.capacity, line);
      EXPECT_EQ(unitsOf(dest), before) << "dest written";
      EXPECT_EQ(catalogue->log(), listingLog(2));
      EXPECT_EQ(printed.numberA, kUnsetA);
      EXPECT_EQ(printed.numberB, kUnsetB);
      if (line == 4) {
        EXPECT_EQ(printed.failure, 0u);
        EXPECT_EQ(printed.done, 1);
      } else {
        EXPECT_EQ(printed.failure, row.failure);
        EXPECT_EQ(printed.done, kUnsetDone);
      }
    }
  }
}

TEST_F(PrintCompo, RaisesForANegativeLine) {
  for (const std::int32_t capacity : {255, 0}) {
    for (const std::int32_t line : {-1, INT_MIN}) {
      SCOPED_TRACE("capacity " + std::to_string(capacity) + ", line " + std::to_string(line));
      catalogue->clearLog();
      GuardedText dest(255);
      const auto before = unitsOf(dest);
      const Printed printed = print(dest, capacity, line);
      EXPECT_EQ(printed.failure, kRangeError);
      EXPECT_EQ(unitsOf(dest), before) << "dest written";
      EXPECT_EQ(printed.numberA, kUnsetA);
      EXPECT_EQ(printed.done, kUnsetDone);
      EXPECT_EQ(catalogue->log(), listingLog(2));
      EXPECT_TRUE(finishesOnOtherThread([&] { print(dest, dest.capacity(), 1); }))
          << "the lock was not released";
      EXPECT_EQ(dest.text(), u"A");
    }
  }
}

// Names are not escaped: a ";" inside one ends a line, and the next piece
// loses its first character as if it were a tag letter.
TEST_F(PrintCompo, SplitsANameThatHoldsASemicolon) {
  bindCatalogue("catalg", {u"A;BC", u"", u"D"});
  expectLines(*catalogue,
              {{1, u"A"}, {2, u"C"}, {3, u""}, {4, u"D"}, {5, kIdentityLine}, {6, u"", true}}, 64,
              3);
}

// A listing longer than the temporary of 300000 units is cut there, and the
// entry cut in the middle makes no line.
TEST_F(PrintCompo, DropsTheEntryCutAtTheEndOfTheListingBuffer) {
  const auto nameOf = [](int record) {
    const std::string number = std::to_string(record);
    return std::u16string(255 - number.size(), u'n') + std::u16string(number.begin(), number.end());
  };
  std::vector<std::u16string> names;
  for (int record = 1; record <= 1200; ++record) names.push_back(nameOf(record));
  bindCatalogue("catalg", names);
  // "PQuartz;" and 1167 entries of 257 units fit in 299999 units; the 1168th does not.
  expectLines(*catalogue, {{1167, nameOf(1167)}, {1168, kIdentityLine}, {1169, u"", true}}, 300,
              1200);
}

TEST_F(PrintCompo, PrintsFromTheHeadingAloneWhenTheCatalogueCannotBeRead) {
  for (const char* variant : {"catalg_without_LoadDB", "catalg_without_ReadPCharDB"}) {
    SCOPED_TRACE(variant);
    bindCatalogue(variant, {u"A", u"B"});
    const std::u16string report = std::string(variant) == "catalg_without_LoadDB"
                                      ? u"0101;HepXtal.dll; LoadDB=nil, error = 50"
                                      : u"0101;HepXtal.dll; ReadPCharDB=nil, error = 51";
    const LineCase cases[] = {
        {0, u"Components HepXtal: Quartz:"}, {1, kIdentityLine}, {2, u"", true}};
    for (const LineCase& row : cases) {
      SCOPED_TRACE("line " + std::to_string(row.line));
      window.clear();
      GuardedText dest(255);
      const Printed printed = print(dest, dest.capacity(), row.line);
      EXPECT_EQ(printed.failure, 0u);
      EXPECT_EQ(printed.done, row.done ? 1 : 0);
      if (!row.done) {
        EXPECT_EQ(dest.text(), row.text);
      }
      expectOneReport(report);
    }
  }
}

}  // namespace
}  // namespace hxtest
