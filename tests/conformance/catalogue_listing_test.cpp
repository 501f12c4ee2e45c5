// GetCompo and InfoCompo: the catalogue listing and an instance's entry text.
#include <gtest/gtest.h>

#include <climits>

#include "catalogue_host.h"
#include "host_text_checks.h"
#include "localized_texts.h"

namespace hxtest {
namespace {

using GetCompo = CatalogueHost;
using InfoCompo = CatalogueHost;

// Calls the two exports against a catalogue double and compares the text left in the buffer, the
// calls the double logged and the messages the window received. GetCompo writes a heading, then I,
// the name and a semicolon for each record; InfoCompo follows one instance to its entry and writes
// that name. The rows of a test share the fixture's catalogue, so its log is cleared or the
// catalogue bound again between them. The failure tests pin down which checks come before, inside
// and after the LoadDB and CloseDB bracket.
GetCompoFn* getCompo() { return pluginExport<GetCompoFn>("GetCompo"); }
InfoCompoFn* infoCompo() { return pluginExport<InfoCompoFn>("InfoCompo"); }

TEST_F(GetCompo, ListsTheEntriesUnderTheHeadingOfEveryLanguage) {
  for (const LocalizedTexts& row : kLocalizedTexts) {
    SCOPED_TRACE(row.name);
    catalogue->clearLog();
    GuardedText dest(64);
    const auto before = unitsOf(dest);
    getCompo()(dest.data(), dest.capacity(), row.language, 0);
    expectWritten(dest, before, row.heading + u"IA;IB;");
    EXPECT_EQ(catalogue->log(), listingLog(2));
    EXPECT_FALSE(catalogue->isOpen());
  }
  EXPECT_TRUE(window.messages().empty());
}

// A count of zero or below means no records: the heading stands alone and no name is read. INT_MIN
// would expose a loop bound such as count - 1, which could wrap to a large positive number.
TEST_F(GetCompo, ListsTheHeadingAloneForAnEmptyCatalogue) {
  for (const std::int32_t count : {0, -1, INT_MIN}) {
    SCOPED_TRACE("record count " + std::to_string(count));
    catalogue->reset();
    catalogue->setCounts(count, 4);
    GuardedText dest(32);
    getCompo()(dest.data(), dest.capacity(), 9, 0);
    EXPECT_EQ(dest.text(), u"PQuartz;");
    EXPECT_EQ(catalogue->log(), listingLog(0));
  }
}

// The language slot is declared 64 bits wide so that its upper bits can be set. 0xFFFF0019 must
// act as 0x0019 and give the Russian heading; 0x10000 must act as 0, which like 3 falls back to
// the English one.
TEST_F(GetCompo, FallsBackToEnglishAndReadsOnlyTheLow16BitsOfTheLanguage) {
  using WideLanguageFn = void(void*, std::int32_t, std::uint64_t, std::uint64_t);
  auto* wide = plugin().function<WideLanguageFn>("GetCompo");
  ASSERT_NE(wide, nullptr);
  const struct {
    std::uint64_t language;
    std::u16string heading;
  } cases[] = {
      {0, u"PQuartz;"}, {3, u"PQuartz;"}, {0xFFFF0019, u"PКварцевые;"}, {0x10000, u"PQuartz;"}};
  for (const auto& row : cases) {
    SCOPED_TRACE("language " + std::to_string(row.language));
    GuardedText dest(32);
    wide(dest.data(), dest.capacity(), row.language, 0xDEADBEEF);
    EXPECT_EQ(dest.text(), row.heading + u"IA;IB;");
  }
}

// The capacity counts UTF-16 units including the terminating NUL. The full text has 8 + 3 + 3 = 14
// units, so 15 holds it whole, 14 loses the last semicolon and 1 leaves an empty text. A cut does
// not shorten the work: the log still shows both records.
TEST_F(GetCompo, CutsTheListingToTheCapacityAndStillReadsEveryRecord) {
  const struct {
    std::int32_t capacity;
    std::u16string expected;
  } cases[] = {{1, u""},
               {2, u"P"},
               {8, u"PQuartz"},
               {9, u"PQuartz;"},
               {10, u"PQuartz;I"},
               {12, u"PQuartz;IA;"},
               {14, u"PQuartz;IA;IB"},
               {15, u"PQuartz;IA;IB;"}};
  for (const auto& row : cases) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity));
    catalogue->clearLog();
    // The buffer has exactly the stated capacity, so a write beyond the capacity also leaves the
    // buffer.
    GuardedText dest(static_cast<std::size_t>(row.capacity));
    const auto before = unitsOf(dest);
    getCompo()(dest.data(), row.capacity, 9, 0);
    expectWritten(dest, before, row.expected);
    EXPECT_EQ(catalogue->log(), listingLog(2));
  }
}

TEST_F(GetCompo, KeepsNamesOf255Characters) {
  const std::u16string longest(255, u'n');
  catalogue->reset();
  catalogue->addRecord(longest, {});
  catalogue->addRecord(std::u16string(300, u'm'), {});  // the library cuts it to 255
  catalogue->addRecord(u"", {});
  const std::u16string expected =
      u"PQuartz;I" + longest + u";I" + std::u16string(255, u'm') + u";I;";
  GuardedText dest(expected.size() + 1);
  const auto before = unitsOf(dest);
  getCompo()(dest.data(), dest.capacity(), 9, 0);
  expectWritten(dest, before, expected);
}

// The capacity is checked first, so the failure leaves no LoadDB in the log, no report and an
// unchanged buffer.
TEST_F(GetCompo, RaisesForACapacityBelowOneBeforeTheCatalogueIsOpened) {
  for (const CapacityFailure& row : kCapacitiesBelowOne) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity));
    GuardedText dest(4);
    const auto before = unitsOf(dest);
    EXPECT_EQ(failureOf([&] { getCompo()(dest.data(), row.capacity, 9, 0); }), row.failure);
    EXPECT_EQ(unitsOf(dest), before) << "written despite the failure";
    EXPECT_TRUE(catalogue->log().empty()) << "the catalogue was used";
    EXPECT_TRUE(window.messages().empty()) << "a report was sent";
    // The second call runs on another thread because a re-entrant lock still held by this one
    // would let this thread in again and hide the mistake.
    GuardedText other(32);
    EXPECT_TRUE(finishesOnOtherThread([&] { getCompo()(other.data(), other.capacity(), 9, 0); }))
        << "the lock was not released";
    EXPECT_EQ(other.text(), u"PQuartz;IA;IB;");
    // The call on the other thread used the catalogue, and the next row expects an empty log.
    catalogue->clearLog();
  }
}

// A missing entry point is reported with the export's number; once LoadDB has
// been called, the catalogue is closed whenever CloseDB can be found.
struct MissingEntryCase {
  const char* variant;
  const char16_t* report;
  std::vector<std::string> log;
  // True for the variants without CloseDB, where nothing can close what LoadDB opened.
  bool staysOpen;
};

// A missing entry point sends a report and raises nothing, hence the failure value 0. The heading
// is delivered even when LoadDB is missing, and without CloseDB both names are already listed when
// the report comes.
TEST_F(GetCompo, ReportsAMissingEntryPointAndKeepsWhatItListed) {
  const struct {
    MissingEntryCase missing;
    std::u16string listing;
  } cases[] = {
      {{"catalg_without_LoadDB", u"0101;HepXtal.dll; LoadDB=nil, error = 50", {}, false},
       u"PQuartz;"},
      {{"catalg_without_ReadPCharDB",
        u"0101;HepXtal.dll; ReadPCharDB=nil, error = 51",
        {"LoadDB(DBXtal.xml)", "CloseDB()"},
        false},
       u"PQuartz;"},
      {{"catalg_without_CloseDB",
        u"0101;HepXtal.dll; CloseDB=nil, error = 52",
        {"LoadDB(DBXtal.xml)", "ReadPCharDB(1,1)", "ReadPCharDB(2,1)"},
        true},
       u"PQuartz;IA;IB;"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.missing.variant);
    bindCatalogue(row.missing.variant, {u"A", u"B"});
    GuardedText dest(32);
    const auto before = unitsOf(dest);
    EXPECT_EQ(failureOf([&] { getCompo()(dest.data(), dest.capacity(), 9, 0); }), 0u);
    expectWritten(dest, before, row.listing);
    expectOneReport(row.missing.report);
    EXPECT_EQ(catalogue->log(), row.missing.log);
    EXPECT_EQ(catalogue->isOpen(), row.missing.staysOpen);
  }
}

// Which library PElectro binds as the catalogue, seen from the library that
// receives GetCompo's calls.
TEST_F(GetCompo, UsesTheCatalogueLibraryThatTheModuleTableNames) {
  // This variant plays the library bound before. It lacks an entry point that a listing does not
  // call, so GetCompo can work with it as with the standard one.
  CatalogueDouble& earlier = CatalogueDouble::get("catalg_without_ReadNumDB");
  CatalogueDouble& standard = CatalogueDouble::get("catalg");
  const std::uint64_t numconv = NumconvDouble::get().handle();
  const struct {
    const char* name;
    std::vector<ModuleRow> rows;
    const CatalogueDouble* expected;
  } cases[] = {
      {"capitals fold", {{u"NUMCONV.DLL", numconv}, {u"CATALG.DLL", standard.handle()}}, &standard},
      {"mixed case", {{u"Catalg.Dll", standard.handle()}}, &standard},
      {"a folder does not match", {{u"C:\\x\\catalg.dll", standard.handle()}}, &earlier},
      {"a longer name does not match", {{u"catalg.dll2", standard.handle()}}, &earlier},
      {"the walk stops at handle 0",
       {{u"numconv.dll", numconv}, {u"catalg.dll", 0}, {u"catalg.dll", standard.handle()}},
       &earlier},
      {"the later row wins",
       {{u"catalg.dll", earlier.handle()}, {u"catalg.dll", standard.handle()}},
       &standard},
      {"a table without it keeps the bound one", {{u"numconv.dll", numconv}}, &earlier},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Binding the earlier library first makes both outcomes visible: a matching row moves the
    // calls to the standard double, and a table without a usable match leaves them here. In the
    // handle 0 case the third row would match, but the walk has ended at the second.
    bindPlugin(window.handle(), {{u"catalg.dll", earlier.handle()}});
    bindPlugin(window.handle(), row.rows);
    // Both doubles are emptied after the binding, so the expected log is that of a listing with
    // zero records.
    earlier.reset();
    standard.reset();
    GuardedText dest(32);
    getCompo()(dest.data(), dest.capacity(), 9, 0);
    const CatalogueDouble* other = row.expected == &standard ? &earlier : &standard;
    EXPECT_EQ(row.expected->log(), listingLog(0));
    EXPECT_TRUE(other->log().empty());
  }
}

// The instance index selects a component, whose catalogue index plus one is the library's record
// number: index 1 holds catalogue index 1 and reads record 2. Catalogue index 65535 gives 65536,
// so the sum needs more than 16 bits. The capacity includes the NUL: 2 leaves B without its
// semicolon, and 257 just fits 255 units, the semicolon and the NUL.
TEST_F(InfoCompo, WritesTheNameOfTheInstancesEntry) {
  bindCatalogue("catalg", {u"A", u"B", std::u16string(255, u'z')});
  ComponentRecords components({{1, 0}, {2, 1}, {3, 2}, {4, 65535}});
  const struct {
    std::uint16_t index;
    std::int32_t capacity;
    std::u16string expected;
    int record;
  } cases[] = {
      {0, 8, u"A;", 1},
      {1, 8, u"B;", 2},
      {1, 2, u"B", 2},
      {1, 1, u"", 2},
      {2, 257, std::u16string(255, u'z') + u";", 3},
      {3, 8, u";", 65536},  // no such record: the library answers an empty name
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("index " + std::to_string(row.index) + ", capacity " +
                 std::to_string(row.capacity));
    catalogue->clearLog();
    GuardedText dest(static_cast<std::size_t>(row.capacity));
    const auto before = unitsOf(dest);
    infoCompo()(0, row.index, 0, components.variable(), 0, 0, dest.data(), row.capacity, 9);
    expectWritten(dest, before, row.expected);
    EXPECT_EQ(catalogue->log(),
              (std::vector<std::string>{"LoadDB(DBXtal.xml)",
                                        "ReadPCharDB(" + std::to_string(row.record) + ",1)",
                                        "CloseDB()"}));
  }
  EXPECT_TRUE(window.messages().empty());
}

// The text is written last, after the catalogue is closed: without CloseDB the name has been read
// and dest still stays untouched. Capacities 0 and INT_MIN raise nothing here for the same reason,
// as the report ends the call before the capacity matters.
TEST_F(InfoCompo, ReportsAMissingEntryPointAndLeavesTheTextAlone) {
  ComponentRecords components({{1, 0}});
  const MissingEntryCase cases[] = {
      {"catalg_without_LoadDB", u"0101;HepXtal.dll; LoadDB=nil, error = 53", {}, false},
      {"catalg_without_ReadPCharDB",
       u"0101;HepXtal.dll; ReadPCharDB=nil, error = 54",
       {"LoadDB(DBXtal.xml)", "CloseDB()"},
       false},
      {"catalg_without_CloseDB",
       u"0101;HepXtal.dll; CloseDB=nil, error = 55",
       {"LoadDB(DBXtal.xml)", "ReadPCharDB(1,1)"},
       true},
  };
  for (const auto& row : cases) {
    for (const std::int32_t capacity : {8, 0, INT_MIN}) {
      SCOPED_TRACE(std::string(row.variant) + ", capacity " + std::to_string(capacity));
      bindCatalogue(row.variant, {u"A"});
      GuardedText dest(8);
      const auto before = unitsOf(dest);
      EXPECT_EQ(failureOf([&] {
                  infoCompo()(0, 0, 0, components.variable(), 0, 0, dest.data(), capacity, 9);
                }),
                0u);
      EXPECT_EQ(unitsOf(dest), before) << "dest written";
      expectOneReport(row.report);
      EXPECT_EQ(catalogue->log(), row.log);
      EXPECT_EQ(catalogue->isOpen(), row.staysOpen);
    }
  }
}

// Index 7 lies outside the single component, yet the result is a report and no range error,
// because the entry point is looked up before the index is checked.
TEST_F(InfoCompo, ReportsAMissingReadPCharDBWhateverTheIndex) {
  bindCatalogue("catalg_without_ReadPCharDB", {u"A"});
  ComponentRecords components({{1, 0}});
  GuardedText dest(8);
  EXPECT_EQ(failureOf([&] {
              infoCompo()(0, 7, 0, components.variable(), 0, 0, dest.data(), dest.capacity(), 9);
            }),
            0u);
  expectOneReport(u"0101;HepXtal.dll; ReadPCharDB=nil, error = 54");
}

// The index is checked between LoadDB and the read, so the log shows the bracket with no
// ReadPCharDB inside. The error must still pass through closing the catalogue and releasing the
// lock.
TEST_F(InfoCompo, RaisesForAnIndexOutsideTheComponentsAndClosesTheCatalogue) {
  ComponentRecords components({{1, 0}, {2, 1}});
  ComponentRecords empty({});
  ComponentRecords null({});
  null.memory.setNull();
  const struct {
    const char* name;
    ComponentRecords* array;
    std::uint16_t index;
  } cases[] = {{"index at the count", &components, 2},
               {"index 65535", &components, 65535},
               {"empty array", &empty, 0},
               {"null array", &null, 0}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    catalogue->clearLog();
    GuardedText dest(8);
    const auto before = unitsOf(dest);
    EXPECT_EQ(failureOf([&] {
                infoCompo()(0, row.index, 0, row.array->variable(), 0, 0, dest.data(),
                            dest.capacity(), 9);
              }),
              kRangeError);
    EXPECT_EQ(unitsOf(dest), before);
    EXPECT_EQ(catalogue->log(), (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));
    EXPECT_TRUE(window.messages().empty());
    // This valid call writes to the same dest, so it has to follow the comparison that proves the
    // failed call left the buffer alone.
    EXPECT_TRUE(finishesOnOtherThread([&] {
      infoCompo()(0, 0, 0, components.variable(), 0, 0, dest.data(), dest.capacity(), 9);
    })) << "the lock was not released";
    EXPECT_EQ(dest.text(), u"A;");
  }
}

// The capacity is examined last: catalogue index 1 has been read as record 2 and the catalogue
// closed before the failure is raised.
TEST_F(InfoCompo, RaisesForACapacityBelowOneOnlyAfterTheWholeBracket) {
  ComponentRecords components({{1, 1}});
  for (const CapacityFailure& row : kCapacitiesBelowOne) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity));
    catalogue->clearLog();
    GuardedText dest(4);
    const auto before = unitsOf(dest);
    EXPECT_EQ(failureOf([&] {
                infoCompo()(0, 0, 0, components.variable(), 0, 0, dest.data(), row.capacity, 9);
              }),
              row.failure);
    EXPECT_EQ(unitsOf(dest), before);
    EXPECT_EQ(catalogue->log(),
              (std::vector<std::string>{"LoadDB(DBXtal.xml)", "ReadPCharDB(2,1)", "CloseDB()"}));
  }
}

}  // namespace
}  // namespace hxtest
