// Catalogue libraries that answer LoadDB at the edges of their contract: field
// counts of 0, below 0, 100 000 and one too large to allocate, record counts
// of 0 and below. Whatever the counts, once LoadDB has been called the
// catalogue is closed, and nothing is written outside the host's buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "catalogue_host.h"
#include "element_call.h"
#include "host_text_checks.h"

namespace hxtest {
namespace {

// Values of 64 bits for this many fields take 16 GiB.
constexpr std::int32_t kUnallocatableFieldCount = INT_MAX;

// Whether this process can take `bytes` from its heap. The test runs limit
// the process's memory so that it cannot take kUnallocatableFieldCount values.
bool heapCanHold(std::size_t bytes) {
  // Through a volatile pointer: a compiler may otherwise drop an allocation
  // that is freed unused, and answer that it succeeded.
  void* volatile block = std::malloc(bytes);
  const bool held = block != nullptr;
  std::free(block);
  return held;
}

// Entries A (fields 10 to 13) and B (20 to 23), and the value-conversion
// double; NumChgCompo moves instance 0 (ident 0x11, owner row 0) from entry
// 0 to entry 1, InitParCompo expands an instance on entry 1 at tolerance 0.
class CatalogueLimits : public CatalogueHost {
 protected:
  void SetUp() override {
    CatalogueHost::SetUp();
    bindPlugin(window.handle(), {{u"numconv.dll", NumconvDouble::get().handle()}});
    put<std::uint32_t>(owners.record(0), TOwnerRow::ident, 0x11);
  }

  std::uint8_t changeEntry() {
    return pluginExport<NumChgCompoFn>("NumChgCompo")(0, 0, 0, components.variable(),
                                                      owners.variable(), 0, 1, 0, 1);
  }

  ComponentRecords components{{{0x11, 0}}};
  HostArrayMemory owners{TOwnerRow::size, 1};
};

TEST_F(CatalogueLimits, ListingEntryTextAndPrintLinesIgnoreTheFieldCount) {
  auto* getCompo = pluginExport<GetCompoFn>("GetCompo");
  auto* infoCompo = pluginExport<InfoCompoFn>("InfoCompo");
  auto* printCompo = pluginExport<PrintCompoFn>("PrintCompo");
  ComponentRecords instance({{1, 1}});
  for (const std::int32_t fieldCount : {0, -1, 100000, kUnallocatableFieldCount}) {
    SCOPED_TRACE("field count " + std::to_string(fieldCount));
    catalogue->setCounts(2, fieldCount);
    catalogue->clearLog();
    GuardedText listing(32), entry(8), line(8);
    getCompo(listing.data(), listing.capacity(), 9, 0);
    EXPECT_EQ(listing.text(), u"PQuartz;IA;IB;");
    EXPECT_EQ(catalogue->log(), listingLog(2));
    infoCompo(0, 0, 0, instance.variable(), 0, 0, entry.data(), entry.capacity(), 9);
    EXPECT_EQ(entry.text(), u"B;");
    double numberA = 0, numberB = 0;
    std::uint8_t done = 0xEE;
    printCompo(0, line.data(), line.capacity(), 2, 9, 0, &numberA, &numberB, &done);
    EXPECT_EQ(line.text(), u"B");
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(catalogue->isOpen());
  }
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(CatalogueLimits, NoRecordsLeaveThePrintWithHeadingAndIdentity) {
  auto* infoCompo = pluginExport<InfoCompoFn>("InfoCompo");
  auto* printCompo = pluginExport<PrintCompoFn>("PrintCompo");
  ComponentRecords instance({{1, 1}});
  for (const std::int32_t recordCount : {0, -1, INT_MIN}) {
    SCOPED_TRACE("record count " + std::to_string(recordCount));
    catalogue->setCounts(recordCount, 4);
    const struct {
      std::int32_t line;
      std::u16string text;
      std::uint8_t done;
    } lines[] = {
        {0, u"Components HepXtal: Quartz:", 0}, {1, u"HepXtal Ozy V16.0 ", 0}, {2, u"", 1}};
    for (const auto& row : lines) {
      SCOPED_TRACE("line " + std::to_string(row.line));
      catalogue->clearLog();
      GuardedText dest(64);
      double numberA = 0, numberB = 0;
      std::uint8_t done = 0xEE;
      printCompo(0, dest.data(), dest.capacity(), row.line, 9, 0, &numberA, &numberB, &done);
      EXPECT_EQ(done, row.done);
      if (row.done == 0) {
        EXPECT_EQ(dest.text().substr(0, row.text.size()), row.text);
      }
      EXPECT_EQ(catalogue->log(), listingLog(0));
    }
    // The entry text does not consult the record count.
    catalogue->clearLog();
    GuardedText entry(8);
    infoCompo(0, 0, 0, instance.variable(), 0, 0, entry.data(), entry.capacity(), 9);
    EXPECT_EQ(entry.text(), u"B;");
    EXPECT_EQ(catalogue->log(),
              (std::vector<std::string>{"LoadDB(DBXtal.xml)", "ReadPCharDB(2,1)", "CloseDB()"}));
  }
}

// NumChgCompo and InitParCompo read every field the catalogue has, whatever
// its record count; InitParCompo uses the first four (with fewer it fails,
// which its own tests cover).
TEST_F(CatalogueLimits, NumberReadersTakeEveryFieldAndIgnoreTheRecordCount) {
  const struct {
    std::int32_t recordCount;
    std::int32_t fieldCount;
    std::string read;
  } cases[] = {{2, 100000, "ReadNumDB(2,values,99999)"},
               {2, 0, "ReadNumDB(2,null,-1)"},
               {0, 4, "ReadNumDB(2,values,3)"},
               {-1, 4, "ReadNumDB(2,values,3)"}};
  for (const auto& row : cases) {
    SCOPED_TRACE("record count " + std::to_string(row.recordCount) + ", field count " +
                 std::to_string(row.fieldCount));
    const std::vector<std::string> log{"LoadDB(DBXtal.xml)", row.read, "CloseDB()"};
    catalogue->setCounts(row.recordCount, row.fieldCount);
    put<std::uint16_t>(components.memory.record(0), TCompoRec::catalogIndex, 0);
    catalogue->clearLog();
    EXPECT_EQ(changeEntry(), 0);
    EXPECT_EQ(components.catalogIndex(0), 1);
    EXPECT_EQ(catalogue->log(), log);
    if (row.fieldCount < 4) continue;
    catalogue->clearLog();
    ElementCall call;
    call.setCatalogIndex(0, 1);
    EXPECT_EQ(call(0), 1);
    EXPECT_EQ(call.values(0), (std::vector<double>{22, 20, 23, 21}));
    EXPECT_EQ(catalogue->log(), log);
  }
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(CatalogueLimits, AFieldCountTooLargeToAllocateIsOutOfMemory) {
  if (heapCanHold(sizeof(double) * static_cast<std::size_t>(kUnallocatableFieldCount))) {
    GTEST_SKIP() << "this process can allocate 16 GiB; the test runs limit its memory";
  }
  catalogue->setCounts(2, kUnallocatableFieldCount);
  const auto before = components.bytes(0);
  EXPECT_EQ(failureOf([&] { changeEntry(); }), kNoMemory);
  EXPECT_EQ(components.bytes(0), before) << "the record was written";
  EXPECT_EQ(catalogue->log(), (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));
  EXPECT_FALSE(catalogue->isOpen());
  EXPECT_TRUE(window.messages().empty());
  // The lock is free, and the next change with a sane catalogue succeeds.
  catalogue->setCounts(2, 4);
  std::uint8_t answer = 0xEE;
  EXPECT_TRUE(finishesOnOtherThread([&] { answer = changeEntry(); }));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(components.catalogIndex(0), 1);

  // InitParCompo has taken its first id and cleared record e's values when
  // it sizes the values.
  catalogue->setCounts(2, kUnallocatableFieldCount);
  catalogue->clearLog();
  ElementCall call(1, 2);
  call.idCounter = 7;
  const std::vector<std::byte> second(call.element(1), call.element(1) + TElemRec::size);
  EXPECT_EQ(failureOf([&] { call(0); }), kNoMemory);
  EXPECT_EQ(call.idCounter, 8);
  EXPECT_EQ(call.elementIndex, 0);
  EXPECT_EQ(get<double>(call.element(0), TElemRec::values.unit(0)), 0.0);
  EXPECT_EQ(std::vector<std::byte>(call.element(1), call.element(1) + TElemRec::size), second);
  EXPECT_EQ(catalogue->log(), (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));
  EXPECT_FALSE(catalogue->isOpen());
  EXPECT_TRUE(window.messages().empty());
}

}  // namespace
}  // namespace hxtest
