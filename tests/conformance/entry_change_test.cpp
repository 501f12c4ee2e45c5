// NumChgCompo: moving a placed instance to another catalogue entry.
#include <gtest/gtest.h>

#include <climits>

#include "catalogue_host.h"

namespace hxtest {
namespace {

// With the 16-bit and boolean slots 64 bits wide, so that a test can set
// their upper bits.
using WideNumChgCompoFn = std::uint8_t(std::uintptr_t first, std::uint64_t index,
                                       std::uint64_t third, void* components, void* owners,
                                       std::uintptr_t sixth, std::uint64_t changed,
                                       std::int32_t ownerIndex, std::int32_t newIndex);

// The kind name as ChangeCompo stamps it: "Xtal" and six NULs.
const std::u16string kStampedKindName(u"Xtal\0\0\0\0\0\0", 10);

// Drives NumChgCompo through a change request, an owner table and a catalogue double, then checks
// the answer, the logged library calls and the bytes of record 0. A request that is no real change
// just stamps the kind name; a real one opens the catalogue, reads the new entry's numbers, stores
// the new index and closes again. A missing entry point gives a report and the answer 1, while a
// bad index or number raises. Rows share record 0, so its index or kind name is restored between
// them where a check depends on it.
std::u16string kindNameOf(const std::byte* record) {
  std::u16string name;
  for (std::size_t i = 0; i < 10; ++i) name += get<char16_t>(record, TCompoRec::kindName.unit(i));
  return name;
}

// Instance 0 (ident 0x11) sits on entry 2 and belongs to owner row 0; owner
// row 1 has another ident. The catalogue has entries A to F, four fields each.
class NumChgCompo : public CatalogueHost {
 protected:
  void SetUp() override {
    bindCatalogue("catalg", {u"A", u"B", u"C", u"D", u"E", u"F"});
    put<std::uint32_t>(owners.record(0), TOwnerRow::ident, 0x11);
    put<std::uint32_t>(owners.record(1), TOwnerRow::ident, 0x99);
  }

  // The rows fill this by position: changed, ownerIndex, newIndex, index, owners. The defaults
  // describe a real change, from entry 2 to entry 5 with the matching owner.
  struct Call {
    std::uint64_t changed = 1;
    std::int32_t ownerIndex = 0;
    std::int32_t newIndex = 5;
    std::uint64_t index = 0;
    HostArrayMemory* owners = nullptr;  // the fixture's when null
  };

  // 0x51, 0x53 and 0x56 fill the slots that these tests do not vary.
  std::uint8_t call(const Call& c) {
    auto* numChgCompo = plugin().function<WideNumChgCompoFn>("NumChgCompo");
    EXPECT_NE(numChgCompo, nullptr);
    HostArrayMemory* ownerTable = c.owners != nullptr ? c.owners : &owners;
    return numChgCompo(0x51, c.index, 0x53, components.variable(), ownerTable->variable(), 0x56,
                       c.changed, c.ownerIndex, c.newIndex);
  }

  // Record 0 is as before but for its catalogIndex and, when stamped, its
  // kind name.
  void expectRecord(const std::vector<std::byte>& before, std::uint16_t catalogIndex,
                    bool stamped) const {
    const std::byte* record = components.memory.record(0);
    EXPECT_EQ(components.catalogIndex(0), catalogIndex);
    if (stamped) {
      EXPECT_EQ(kindNameOf(record), kStampedKindName) << "kind name not stamped";
    } else {
      EXPECT_EQ(kindNameOf(record), kindNameOf(before.data())) << "kind name stamped";
    }
    // Compares the bytes outside the span from the start of catalogIndex to the end of kindName.
    // Those two fields have their own checks above, and the span relies on catalogIndex coming
    // first.
    for (std::size_t i = 0; i < TCompoRec::size; ++i) {
      if (i >= TCompoRec::catalogIndex.offset &&
          i < TCompoRec::kindName.offset + TCompoRec::kindName.size())
        continue;
      ASSERT_EQ(record[i], before[i]) << "byte " << i << " written";
    }
  }

  // Fills record 0's kind name with 0xA5 bytes again.
  void scribbleKindName() {
    // Without this a stamp left by one call would look like the stamp of the next.
    std::memset(components.memory.record(0) + TCompoRec::kindName.offset, 0xA5,
                TCompoRec::kindName.size());
  }

  ComponentRecords components{{{0x11, 2}, {0x22, 0}, {0x33, 7}}};
  HostArrayMemory owners{TOwnerRow::size, 2, std::byte{0x5C}};
};

// The conditions are tried in an order that the rows reveal: owner index 2 is outside the table
// but raises nothing when changed is 0, and -7 raises nothing when the entry stays 2. Owner index
// -1 means no owner and is a quiet skip. The catalogue is not opened in these rows, yet the kind
// name is stamped and the answer is 0.
TEST_F(NumChgCompo, SkipsAChangeThatIsNotRealAndReStampsTheKindName) {
  const struct {
    const char* name;
    Call call;
  } cases[] = {
      {"not changed", {0, 0, 5}},
      {"changed is read from its low byte only", {0xFF00, 0, 5}},
      {"no owner", {1, -1, 5}},
      {"same entry", {1, 0, 2}},
      {"owner of another ident", {1, 1, 5}},
      {"owner index not examined when not changed", {0, 2, 5}},
      {"owner index not examined for the same entry", {1, -7, 2}},
      {"index is read from its low 16 bits", {0, 0, 5, 0xABCD0000}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto before = components.bytes(0);
    catalogue->clearLog();
    // A value that is not a valid answer, so a call that fails before returning cannot pass as 0.
    std::uint8_t answer = 0xEE;
    EXPECT_EQ(failureOf([&] { answer = call(row.call); }), 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(catalogue->log().empty()) << "the catalogue was used";
    expectRecord(before, 2, true);
    scribbleKindName();
  }
  EXPECT_TRUE(window.messages().empty());
}

// The library counts records from 1, so new index 5 reads record 6 and 65535 reads 65536. The last
// argument is the highest field number: four fields give 3. With no fields the call is still made,
// with a null buffer and -1.
TEST_F(NumChgCompo, MovesTheInstanceToTheNewEntry) {
  const struct {
    const char* name;
    Call call;
    std::int32_t fieldCount;  // -2: as the records give
    std::string read;
  } cases[] = {
      {"entry 2 to 5", {1, 0, 5}, -2, "ReadNumDB(6,values,3)"},
      {"changed as any nonzero byte", {0x80, 0, 5}, -2, "ReadNumDB(6,values,3)"},
      {"to entry 0", {1, 0, 0}, -2, "ReadNumDB(1,values,3)"},
      {"beyond the catalogue", {1, 0, 65535}, -2, "ReadNumDB(65536,values,3)"},
      {"no numeric fields", {1, 0, 5}, 0, "ReadNumDB(6,null,-1)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The row before has moved the instance. Left at entry 5, a second move to 5 would count as
    // the same entry and skip the catalogue.
    put<std::uint16_t>(components.memory.record(0), TCompoRec::catalogIndex, 2);
    const auto before = components.bytes(0);
    catalogue->clearLog();
    if (row.fieldCount != -2) catalogue->setCounts(6, row.fieldCount);
    EXPECT_EQ(call(row.call), 0);
    EXPECT_EQ(catalogue->log(),
              (std::vector<std::string>{"LoadDB(DBXtal.xml)", row.read, "CloseDB()"}));
    EXPECT_FALSE(catalogue->isOpen());
    expectRecord(before, static_cast<std::uint16_t>(row.call.newIndex), true);
  }
  EXPECT_TRUE(window.messages().empty());
}

// The index is stored after the read and before the close. A missing ReadNumDB therefore leaves
// entry 2, while a missing CloseDB leaves the new entry 5 and an open catalogue. The kind name is
// not stamped in these cases.
TEST_F(NumChgCompo, ReportsAMissingEntryPointAndAnswersTrue) {
  const struct {
    const char* variant;
    const char16_t* report;
    std::vector<std::string> log;
    std::uint16_t catalogIndex;
    bool staysOpen;
  } cases[] = {
      {"catalg_without_LoadDB", u"0101;HepXtal.dll; LoadDB=nil, error = 56", {}, 2, false},
      {"catalg_without_ReadNumDB",
       u"0101;HepXtal.dll; ReadNumDB=nil, error = 57",
       {"LoadDB(DBXtal.xml)", "CloseDB()"},
       2,
       false},
      {"catalg_without_CloseDB",
       u"0101;HepXtal.dll; CloseDB=nil, error = 58",
       {"LoadDB(DBXtal.xml)", "ReadNumDB(6,values,3)"},
       5,
       true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.variant);
    bindCatalogue(row.variant, {u"A", u"B", u"C", u"D", u"E", u"F"});
    put<std::uint16_t>(components.memory.record(0), TCompoRec::catalogIndex, 2);
    const auto before = components.bytes(0);
    std::uint8_t answer = 0;
    EXPECT_EQ(failureOf([&] { answer = call({1, 0, 5}); }), 0u);
    EXPECT_EQ(answer, 1);
    expectOneReport(row.report);
    EXPECT_EQ(catalogue->log(), row.log);
    EXPECT_EQ(catalogue->isOpen(), row.staysOpen);
    expectRecord(before, row.catalogIndex, false);
  }
}

// The logs show where each check sits. The instance index comes first, even for a request that
// changes nothing, and the owner index follows, both before LoadDB. INT_MAX + 1 overflows after
// LoadDB but before the read. A new index of -1 or 65536 is read as record 0 or 65537 and fails
// only when it has to fit the 16-bit field. The record must stay unchanged in every row.
TEST_F(NumChgCompo, RaisesARunTimeErrorStoresNothingAndClosesTheCatalogue) {
  HostArrayMemory nullOwners(TOwnerRow::size, 0);
  nullOwners.setNull();
  // The log of a failure that falls between opening the catalogue and reading from it.
  const std::vector<std::string> opened{"LoadDB(DBXtal.xml)", "CloseDB()"};
  const auto readThenClosed = [](const std::string& read) {
    return std::vector<std::string>{"LoadDB(DBXtal.xml)", read, "CloseDB()"};
  };
  const struct {
    const char* name;
    Call call;
    std::uint32_t failure;
    std::vector<std::string> log;
    const char* variant = "catalg";
    std::int32_t fieldCount = 4;
  } cases[] = {
      {"index outside, change to test", {1, 0, 5, 3}, kRangeError, {}},
      {"index outside, not changed", {0, 0, 5, 3}, kRangeError, {}},
      {"index outside, no owner", {1, -1, 5, 3}, kRangeError, {}},
      {"owner index at the count", {1, 2, 5}, kRangeError, {}},
      {"owner index -2", {1, -2, 5}, kRangeError, {}},
      {"null owner table", {1, 0, 5, 0, &nullOwners}, kRangeError, {}},
      {"record number beyond 32 bits", {1, 0, INT_MAX}, kOverflowError, opened},
      {"new index -1", {1, 0, -1}, kRangeError, readThenClosed("ReadNumDB(0,values,3)")},
      {"new index 65536", {1, 0, 65536}, kRangeError, readThenClosed("ReadNumDB(65537,values,3)")},
      {"new index INT_MIN",
       {1, 0, INT_MIN},
       kRangeError,
       readThenClosed("ReadNumDB(-2147483647,values,3)")},
      {"negative field count", {1, 0, 5}, kRangeError, opened, "catalg", -1},
      {"negative field count, no ReadNumDB",
       {1, 0, 5},
       kRangeError,
       opened,
       "catalg_without_ReadNumDB",
       -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    bindCatalogue(row.variant, {u"A", u"B", u"C", u"D", u"E", u"F"});
    // A negative field count raises before ReadNumDB is looked up: the variant without that entry
    // point gives the same range error and sends no report.
    catalogue->setCounts(6, row.fieldCount);
    const auto before = components.bytes(0);
    EXPECT_EQ(failureOf([&] { call(row.call); }), row.failure);
    EXPECT_EQ(catalogue->log(), row.log);
    EXPECT_FALSE(catalogue->isOpen());
    EXPECT_TRUE(window.messages().empty()) << "a report was sent";
    EXPECT_EQ(components.bytes(0), before) << "record 0 written";
    // A request with changed 0 is enough to test the lock and leaves the catalogue alone, but it
    // stamps the kind name. The pattern is therefore put back afterwards, so that a wrong stamp in
    // the next row would show.
    EXPECT_TRUE(finishesOnOtherThread([&] { call({0, 0, 5}); })) << "the lock was not released";
    scribbleKindName();
  }
}

}  // namespace
}  // namespace hxtest
