// InitParCompo: the four element records of a crystal's equivalent circuit,
// the counters, the catalogue read, the variation within the tolerance, and
// the reports and run-time errors of its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "element_call.h"
#include "library_doubles.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Catalogue records as numeric fields 0 to 3: series R1, series C1, shunt C0,
// series L1. Record 2 carries a fifth field, so every record is read with
// last index 4.
const std::vector<std::vector<double>> kCatalogue = {
    {80.0, 15e-15, 4e-12, 0.1055},
    {25.0, 18e-15, 5e-12, 0.01407, 1e6},
    {10.0, 25e-15, 6e-12, 2.533e-3},
    {7.0, 20e-15, 7e-12, 1.2665e-3},
};

// values[0] of the four records in the order they are written: F2, F0, F3, F1.
std::vector<double> recordOrder(const std::vector<double>& fields) {
  // Needs at least four fields and ignores a fifth: record 2 gives 5e-12, 25, 0.01407, 18e-15.
  return {fields[2], fields[0], fields[3], fields[1]};
}

void fillCatalogue(CatalogueDouble& catalogue) {
  // The reset also empties the log and drops forced counts, so tests call this between table rows
  // to start each row afresh.
  catalogue.reset();
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    catalogue.addRecord(u"Xtal " + std::u16string(1, char16_t(u'A' + i)), kCatalogue[i]);
  }
}

// The catalogue double's log of an opened, read and closed catalogue.
std::vector<std::string> completeRead(const std::string& readNumDB) {
  // Fits calls that fail after the read as well, because the catalogue is closed on those paths
  // too.
  return {"LoadDB(DBXtal.xml)", readNumDB, "CloseDB()"};
}

std::string joined(const std::vector<std::string>& lines) {
  // Each entry is followed by a space, the last one included, so expected strings must end with a
  // space.
  std::string text;
  for (const std::string& line : lines) text += line + " ";
  return text;
}

// The plug-in's lock is free: a call from another thread finishes.
void expectLockReleased() {
  // The call has to come from another thread. The thread that holds the lock can enter it again,
  // so a call from this one would succeed even with the lock still held.
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  GuardedText dest(32);
  EXPECT_TRUE(finishesOnOtherThread([&] { getValCompo(dest.data(), dest.capacity(), 0, 9); }))
      << "the lock is still held";
}

// The bytes of an element record, and the same record as expected after the
// plug-in wrote one row into it over `before`.
using RecordBytes = std::vector<std::byte>;

RecordBytes bytesOf(const std::byte* record) {
  return RecordBytes(record, record + TElemRec::size);
}

// What differs between the four records. link1 and side1 name the element and the terminal that
// terminal 1 is joined to, with side 0 for the other element's terminal 1 and side 1 for its
// terminal 2; link2 and side2 do the same for terminal 2.
struct Row {
  std::uint16_t kind;
  std::uint16_t id;
  std::uint16_t link1;
  std::uint8_t side1;
  std::uint16_t link2;
  std::uint8_t side2;
  std::int16_t pin1;
  std::int16_t pin2;
  double value;
};

// Works on a copy of the record's earlier bytes, so bytes that no field here covers keep the
// host's content. A stray write by the plug-in into such a byte then shows up in expectBytes.
RecordBytes written(RecordBytes bytes, std::uint32_t component, const Row& row) {
  std::byte* at = bytes.data();
  put(at, TElemRec::marker, kElementMarker);
  put(at, TElemRec::kind, row.kind);
  put(at, TElemRec::componentIndex, component);
  put(at, TElemRec::reserved, std::uint32_t{0});
  put(at, TElemRec::id, row.id);
  put(at, TElemRec::terminalCount, std::uint16_t{2});
  put(at, TElemRec::terminal1Marker, kElementMarker);
  put(at, TElemRec::terminal1LinkId, row.link1);
  put(at, TElemRec::terminal1LinkSide, row.side1);
  put(at, TElemRec::terminal2Marker, kElementMarker);
  put(at, TElemRec::terminal2LinkId, row.link2);
  put(at, TElemRec::terminal2LinkSide, row.side2);
  put(at, TElemRec::terminal1Pin, row.pin1);
  put(at, TElemRec::terminal2Pin, row.pin2);
  put(at, TElemRec::values.unit(0), row.value);
  // A record carries one value; the remaining slots must be zeroed and not left with the host's
  // bytes.
  for (std::size_t i = 1; i < TElemRec::values.count; ++i) put(at, TElemRec::values.unit(i), 0.0);
  return bytes;
}

// The state of a record that the plug-in has begun but not filled: its values are zero and the
// rest is still the host's.
RecordBytes valuesCleared(RecordBytes bytes) {
  for (std::size_t i = 0; i < TElemRec::values.count; ++i) {
    put(bytes.data(), TElemRec::values.unit(i), 0.0);
  }
  return bytes;
}

void expectBytes(const std::byte* record, const RecordBytes& expected) {
  // Gathers the differing bytes into one message, so a failure shows the whole extent of a wrong
  // write and not just its first byte.
  std::string differences;
  for (std::size_t i = 0; i < TElemRec::size; ++i) {
    if (record[i] == expected[i]) continue;
    differences += "\n  byte " + std::to_string(i) + ": got " +
                   std::to_string(static_cast<int>(record[i])) + ", expected " +
                   std::to_string(static_cast<int>(expected[i]));
  }
  EXPECT_TRUE(differences.empty()) << differences;
}

// The four rows with first id c, component `component`, and values[0] in
// record order.
std::vector<Row> circuitRows(std::uint16_t c, const std::vector<double>& values) {
  // The links form a closed ring, and each is recorded from both ends. With c = 8, terminal 2 of 9
  // meets terminal 1 of 10, 10 meets 11 in the same way, and the outer ends of 9 and 11 meet
  // terminals 1 and 2 of 8. That puts the series branch across the shunt capacitor, whose record
  // alone has pins, 0 and 1. The cast wraps ids above 65535, so a caller near that limit must
  // replace the wrapped link itself.
  const auto id = [c](int offset) { return static_cast<std::uint16_t>(c + offset); };
  return {
      {10, id(0), id(1), 0, id(3), 1, 0, 1, values[0]},
      {2, id(1), id(0), 0, id(2), 0, -1, -1, values[1]},
      {3, id(2), id(1), 1, id(3), 0, -1, -1, values[2]},
      {10, id(3), id(2), 1, id(0), 1, -1, -1, values[3]},
  };
}

// Starts each test with a filled catalogue and the plug-in bound to both complete doubles. A test
// may call bind again to switch variants, which is why the doubles are held as pointers and not as
// references.
class InitParCompoTest : public ::testing::Test {
 protected:
  void SetUp() override { bind("catalg", "numconv"); }

  // Binds one variant of each double, the catalogue filled.
  void bind(const std::string& catalogueVariant, const std::string& numconvVariant) {
    catalogue_ = &CatalogueDouble::get(catalogueVariant);
    numconv_ = &NumconvDouble::get(numconvVariant);
    // The doubles are shared by the whole program, so whatever an earlier test left in them is
    // cleared before the plug-in is bound.
    fillCatalogue(*catalogue_);
    numconv_->reset();
    bindPlugin(window_.handle(),
               {{u"catalg.dll", catalogue_->handle()}, {u"numconv.dll", numconv_->handle()}});
  }

  CatalogueDouble& catalogue() { return *catalogue_; }
  NumconvDouble& numconv() { return *numconv_; }

  ReportRecorder window_;

 private:
  CatalogueDouble* catalogue_ = nullptr;
  NumconvDouble* numconv_ = nullptr;
};

TEST_F(InitParCompoTest, WritesTheFourRecordsOfTheEquivalentCircuit) {
  // Instance 2 of three, on catalogue entry 1 (record 2), tolerance 0; every
  // other cell and instance asks for 100 % so that a wrong read shows.
  ElementCall call(3, 25);
  for (std::size_t i = 0; i < 3; ++i) {
    call.setCatalogIndex(i, 3);
    for (std::size_t cell = 0; cell < 20; ++cell) call.setCell(i, cell, u"100");
  }
  call.setCatalogIndex(2, 1);
  call.setCell(2, 0, u"0");
  call.idCounter = 7;
  call.elementIndex = 20;
  const RecordBytes before = bytesOf(call.element(20));

  EXPECT_EQ(call(2), 1);

  // The two counters work differently. idCounter holds the last id in use, so 7 gives ids 8 to 11
  // and ends at 11. elementIndex holds the first record to write, so 20 gives records 20 to 23 and
  // ends at 23, the last one written.
  EXPECT_EQ(call.idCounter, 11);
  EXPECT_EQ(call.elementIndex, 23);
  EXPECT_EQ(catalogue().log(), completeRead("ReadNumDB(2,values,4)"));
  // The instance's 20 cells are each converted once, although cell 0 alone supplies the tolerance.
  EXPECT_EQ(numconv().calls(), 20);
  EXPECT_TRUE(window_.messages().empty());
  const std::vector<Row> rows = circuitRows(8, recordOrder(kCatalogue[1]));
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("record " + std::to_string(20 + i));
    expectBytes(call.element(20 + i), written(before, 2, rows[i]));
  }
  // Checks the neighbours on both sides of the written range and the start of the array. Comparing
  // them with the bytes of record 20 relies on the host records starting out alike.
  for (std::size_t untouched : {0, 19, 24}) {
    SCOPED_TRACE("record " + std::to_string(untouched));
    expectBytes(call.element(untouched), before);
  }
}

TEST_F(InitParCompoTest, UsesTheGivenValuesWithoutReadingTheInstance) {
  ElementCall call(1, 4);
  // 2.5 rounds to the even 2 and one is added, so record 3 is read. The second value is a
  // tolerance of 10 %, hence the factors from 0.9 up to 1.1 below.
  FloatArrayMemory values({2.5, 10});
  // With no component array at all, any read of it would be a range error.
  HostArrayMemory noComponents(TCompoRec::size, 0);
  noComponents.setNull();
  auto* initParCompo = pluginExport<InitParCompoFn>("InitParCompo");
  std::uint8_t result = 0;
  EXPECT_EQ(failureOf([&] {
              result = initParCompo(0, 7, &call.elementIndex, noComponents.variable(),
                                    call.elementsVariable(), 0, &call.idCounter, 0, 9,
                                    values.first(), 1);
            }),
            0u);

  EXPECT_EQ(result, 1);
  EXPECT_EQ(numconv().calls(), 0);
  EXPECT_EQ(catalogue().log(), completeRead("ReadNumDB(3,values,4)"));
  // The array belongs to the host, so the rounding must not be written back into it.
  EXPECT_EQ(get<double>(reinterpret_cast<const std::byte*>(values.first()), 0), 2.5);
  EXPECT_EQ(get<double>(reinterpret_cast<const std::byte*>(values.first()), 8), 10.0);
  const std::vector<double> expected = recordOrder(kCatalogue[2]);
  const std::vector<double> got = call.values(0);
  for (std::size_t i = 0; i < 4; ++i) {
    // The index comes straight from the argument: 7 is stored although there is no component array
    // to hold such an instance.
    EXPECT_EQ(get<std::uint32_t>(call.element(i), TElemRec::componentIndex), 7u)
        << "component index, record " << i;
    const double factor = got[i] / expected[i];
    EXPECT_TRUE(factor >= 0.9 && factor < 1.1) << "record " << i << ": factor " << factor;
  }
}

TEST_F(InitParCompoTest, TakesTheToleranceFromCellZeroRoundedToEven) {
  // A non-number counts as 0; 0.5 and -0.5 round to 0. Each of these leaves
  // the catalogue values exact; a tolerance beyond 32 bits is a range error
  // once the catalogue has been read.
  const struct {
    std::u16string cell;
    std::uint32_t failure;
  } cases[] = {{u"0", 0},
               {u"", 0},
               {u"abc", 0},
               {u"1%", 0},
               {u"0.5", 0},
               {u"-0.5", 0},
               {u"-0.4", 0},
               {u"3e9", kRangeError},
               {u"1e400", kRangeError}};
  for (const auto& row : cases) {
    SCOPED_TRACE("cell 0 \"" + utf8(row.cell) + "\"");
    fillCatalogue(catalogue());
    ElementCall call(1, 4);
    // The other cells ask for 100 %, so a tolerance taken from the wrong cell would change the
    // values that are compared exactly below.
    for (std::size_t cell = 1; cell < 20; ++cell) call.setCell(0, cell, u"100");
    call.setCell(0, 0, row.cell);
    std::uint8_t result = 0;
    EXPECT_EQ(failureOf([&] { result = call(0); }), row.failure);
    // The log is the same for good and bad tolerances, because the tolerance is checked after the
    // read and the catalogue is closed on both paths.
    EXPECT_EQ(joined(catalogue().log()), "LoadDB(DBXtal.xml) ReadNumDB(1,values,4) CloseDB() ");
    if (row.failure == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(call.values(0), recordOrder(kCatalogue[0]));
    } else {
      expectLockReleased();
    }
  }
}

TEST_F(InitParCompoTest, FormsTheRecordNumberFromTheFirstValue) {
  // round(TVal[0]) + 1, ties to even, checked to 32 bits as one number before
  // ReadNumDB; the tolerance TVal[1] is checked after it. Errors close the
  // catalogue.
  const std::string read = "LoadDB(DBXtal.xml) ReadNumDB(";
  // The catalogue is opened before the record number is checked, so a bad number leaves an open
  // and a close with no read between them.
  const std::string noRead = "LoadDB(DBXtal.xml) CloseDB() ";
  const struct {
    const char* name;
    std::vector<double> values;
    std::uint32_t failure;
    std::string log;
  } cases[] = {
      {"2.5 rounds to 2", {2.5, 0}, 0, read + "3,values,4) CloseDB() "},
      {"3.5 rounds to 4", {3.5, 0}, 0, read + "5,values,4) CloseDB() "},
      {"-0.5 rounds to 0", {-0.5, 0}, 0, read + "1,values,4) CloseDB() "},
      {"-1.5 rounds to -2", {-1.5, 0}, 0, read + "-1,values,4) CloseDB() "},
      {"0.49999999999999994 rounds to 0",
       {0.49999999999999994, 0},
       0,
       read + "1,values,4) CloseDB() "},
      {"largest record number", {2147483646.5, 0}, 0, read + "2147483647,values,4) CloseDB() "},
      {"smallest record number", {-2147483648.5, 0}, 0, read + "-2147483647,values,4) CloseDB() "},
      {"record number beyond 32 bits", {2147483647, 0}, kRangeError, noRead},
      {"record number beyond 32 bits, index beyond them too",
       {2147483648.0, 0},
       kRangeError,
       noRead},
      {"index beyond 32 bits", {-2147483649.0, 0}, 0, read + "-2147483648,values,4) CloseDB() "},
      {"record number below 32 bits", {-2147483650.0, 0}, kRangeError, noRead},
      {"record number below 32 bits after rounding", {-2147483649.5, 0}, kRangeError, noRead},
      {"NaN", {kNaN, 0}, kRangeError, noRead},
      {"infinity", {-kInfinity, 0}, kRangeError, noRead},
      {"no tolerance", {1}, kRangeError, read + "2,values,4) CloseDB() "},
      {"tolerance beyond 32 bits", {1, 2147483647.5}, kRangeError, read + "2,values,4) CloseDB() "},
      {"tolerance NaN", {1, kNaN}, kRangeError, read + "2,values,4) CloseDB() "},
      {"21 values", std::vector<double>(21, 1.0), 0, read + "2,values,4) CloseDB() "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fillCatalogue(catalogue());
    ElementCall call(1, 4);
    FloatArrayMemory values(row.values);
    std::uint8_t result = 0;
    EXPECT_EQ(failureOf([&] { result = call.withValues(0, values.first()); }), row.failure);
    EXPECT_EQ(joined(catalogue().log()), row.log);
    EXPECT_FALSE(catalogue().isOpen());
    if (row.failure == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(call.idCounter, 4);
    } else {
      // The first id is taken before the catalogue is opened and is not given back on failure,
      // while elementIndex is stored only on success.
      EXPECT_EQ(call.idCounter, 1);
      EXPECT_EQ(call.elementIndex, 0);
      expectLockReleased();
    }
  }
}

// What a failed call leaves in the element records.
enum class Left { Nothing, FirstValuesCleared, AllFourWritten };

// The rows follow the order of the plug-in's checks. Errors 2 and 3 come before anything is
// touched; the second row lacks both the converter and the values and gets 2, so the converter is
// checked first. Errors 59 and 60 come once the first record's values are cleared and its id is
// taken. Error 61 comes after the four records are complete, yet the call still returns 0.
TEST_F(InitParCompoTest, ReportsMissingEntryPointsAndEmptyValues) {
  const std::string prefix = "0101;HepXtal.dll; ";
  const struct {
    int number;
    const char* catalogueVariant;
    const char* numconvVariant;
    bool emptyValues;
    std::u16string text;
    Left left;
    std::uint16_t idCounter;
    std::uint16_t elementIndex;
    std::vector<std::string> log;
  } cases[] = {
      {2,
       "catalg",
       "numconv_without_StrHepToFloat",
       false,
       u"0101;HepXtal.dll; StrHepToFloat=nil, error = 2",
       Left::Nothing,
       7,
       20,
       {}},
      {2,
       "catalg",
       "numconv_without_StrHepToFloat",
       true,
       u"0101;HepXtal.dll; StrHepToFloat=nil, error = 2",
       Left::Nothing,
       7,
       20,
       {}},
      {3,
       "catalg",
       "numconv",
       true,
       u"0101;HepXtal.dll; Assign TVal, error = 3",
       Left::Nothing,
       7,
       20,
       {}},
      {59,
       "catalg_without_LoadDB",
       "numconv",
       false,
       u"0101;HepXtal.dll; LoadDB=nil, error = 59",
       Left::FirstValuesCleared,
       8,
       20,
       {}},
      {60,
       "catalg_without_ReadNumDB",
       "numconv",
       false,
       u"0101;HepXtal.dll; ReadNumDB=nil, error = 60",
       Left::FirstValuesCleared,
       8,
       20,
       {"LoadDB(DBXtal.xml)", "CloseDB()"}},
      {61,
       "catalg_without_CloseDB",
       "numconv",
       false,
       u"0101;HepXtal.dll; CloseDB=nil, error = 61",
       Left::AllFourWritten,
       11,
       23,
       {"LoadDB(DBXtal.xml)", "ReadNumDB(1,values,4)"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("report " + std::to_string(row.number) + (row.emptyValues ? ", TVal empty" : ""));
    bind(row.catalogueVariant, row.numconvVariant);
    // window_ is shared by the rows, so earlier messages would upset the count of three below.
    window_.clear();
    ElementCall call(1, 24);
    call.idCounter = 7;
    call.elementIndex = 20;
    const RecordBytes before = bytesOf(call.element(20));
    // A null array takes the given-values path with nothing in it; the other rows read the
    // instance.
    EXPECT_EQ(row.emptyValues ? call.withValues(0, nullptr) : call(0), 0);

    // A report takes three messages: 1029 asks the host for a buffer, then 1028 and 1030 both
    // carry its address with the same text in it. The assertion stops the test here, since the
    // code below indexes the messages.
    ASSERT_EQ(window_.messages().size(), 3u);
    const auto& messages = window_.messages();
    EXPECT_EQ(messages[0].message, 1029u);
    EXPECT_EQ(messages[0].wParam, 10000u);
    EXPECT_EQ(messages[1].message, 1028u);
    EXPECT_EQ(messages[2].message, 1030u);
    for (const auto& message : messages) EXPECT_EQ(message.lParam, 0);
    for (std::size_t i : {1, 2}) {
      EXPECT_EQ(messages[i].wParam, window_.bufferAddress());
      EXPECT_EQ(messages[i].text, row.text)
          << "got \"" << utf8(messages[i].text) << "\", expected \"" << utf8(row.text) << "\"";
    }
    EXPECT_EQ(call.idCounter, row.idCounter);
    EXPECT_EQ(call.elementIndex, row.elementIndex);
    EXPECT_EQ(catalogue().log(), row.log);
    // Without CloseDB the plug-in cannot close what it opened, so the catalogue stays open in that
    // row alone.
    EXPECT_EQ(catalogue().isOpen(), row.number == 61);
    switch (row.left) {
      case Left::Nothing:
        for (std::size_t i = 20; i < 24; ++i) expectBytes(call.element(i), before);
        break;
      case Left::FirstValuesCleared:
        expectBytes(call.element(20), valuesCleared(before));
        for (std::size_t i = 21; i < 24; ++i) expectBytes(call.element(i), before);
        break;
      case Left::AllFourWritten: {
        const std::vector<Row> rows = circuitRows(8, recordOrder(kCatalogue[0]));
        for (std::size_t i = 0; i < 4; ++i)
          expectBytes(call.element(20 + i), written(before, 0, rows[i]));
        break;
      }
    }
  }
}

// The pointer is not null here, but an array without elements must give the same report as a null
// one, before an id is taken or the catalogue is opened.
TEST_F(InitParCompoTest, TreatsAValueArrayOfCountZeroAsEmpty) {
  ElementCall call;
  FloatArrayMemory values({});
  EXPECT_EQ(call.withValues(0, values.first()), 0);
  ASSERT_EQ(window_.reports().size(), 1u);
  EXPECT_EQ(window_.reports()[0], u"0101;HepXtal.dll; Assign TVal, error = 3");
  EXPECT_TRUE(catalogue().log().empty());
  EXPECT_EQ(call.idCounter, 0);
}

TEST_F(InitParCompoTest, EndsEarlyWhenTheHostGivesNoBuffer) {
  bind("catalg_without_ReadNumDB", "numconv");
  window_.giveNoBuffer();
  ElementCall call;
  EXPECT_EQ(call(0), 0);
  // The request for a buffer goes unanswered, so no text follows it. The catalogue is closed all
  // the same.
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].message, 1029u);
  EXPECT_EQ(catalogue().log(), (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));

  // Without a host window there is no one to ask.
  bindPlugin(0, {{u"catalg.dll", catalogue().handle()}});
  // This binding names no conversion library either, so the call fails again, but with window 0
  // the message count stays at one.
  EXPECT_EQ(call(0), 0);
  EXPECT_EQ(window_.messages().size(), 1u);
  EXPECT_FALSE(catalogue().isOpen());
}

TEST_F(InitParCompoTest, LetsTheHostCallBackWhileItHandlesAReport) {
  // The report is sent with the lock held; the host's own thread re-enters it.
  bind("catalg_without_LoadDB", "numconv");
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  GuardedText dest(32);
  window_.onMessage = [&](std::uint32_t message) {
    // Language 12 differs from the binding's 9, so the French text shows that the nested call ran
    // with its own arguments.
    if (message == 1028) getValCompo(dest.data(), dest.capacity(), 0, 12);
  };
  ElementCall call;
  EXPECT_EQ(call(0), 0);
  EXPECT_EQ(dest.text(), u"Tolérance;ft0;%;");
  EXPECT_EQ(window_.messages().size(), 3u);
  // window_ outlives the locals that the callback captures by reference, so the callback is
  // removed before they go out of scope.
  window_.onMessage = nullptr;
}

TEST_F(InitParCompoTest, RaisesARangeErrorForUnusableFieldCounts) {
  // The catalogue is closed after each of these errors.
  const struct {
    const char* name;
    const char* variant;
    std::int32_t fieldCount;
    std::vector<std::string> log;
  } cases[] = {
      {"negative", "catalg", -1, {"LoadDB(DBXtal.xml)", "CloseDB()"}},
      {"negative, before ReadNumDB is looked up",
       "catalg_without_ReadNumDB",
       -5,
       {"LoadDB(DBXtal.xml)", "CloseDB()"}},
      {"none", "catalg", 0, completeRead("ReadNumDB(1,null,-1)")},
      {"three", "catalg", 3, completeRead("ReadNumDB(1,values,2)")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    bind(row.variant, "numconv");
    // Has to follow bind, whose reset would drop the forced counts.
    catalogue().setCounts(4, row.fieldCount);
    window_.clear();
    ElementCall call;
    EXPECT_EQ(failureOf([&] { call(0); }), kRangeError);
    EXPECT_EQ(catalogue().log(), row.log);
    EXPECT_FALSE(catalogue().isOpen());
    EXPECT_TRUE(window_.messages().empty());
    EXPECT_EQ(call.idCounter, 1);
    expectLockReleased();
  }
}

TEST_F(InitParCompoTest, UsesIdsUpTo65535) {
  ElementCall call;
  // 65531 is the highest start that leaves room for four ids: 65532 to 65535.
  call.idCounter = 65531;
  const RecordBytes before = bytesOf(call.element(0));
  EXPECT_EQ(call(0), 1);
  EXPECT_EQ(call.idCounter, 65535);
  const std::vector<Row> rows = circuitRows(65532, recordOrder(kCatalogue[0]));
  for (std::size_t i = 0; i < 4; ++i) expectBytes(call.element(i), written(before, 0, rows[i]));
}

TEST_F(InitParCompoTest, StopsAtALinkBeyondId65535) {
  // c = 65533: record e's terminal 2 links to c + 3 = 65536. Everything
  // before that link is written, nothing after it.
  ElementCall call;
  call.idCounter = 65532;
  const RecordBytes before = bytesOf(call.element(0));
  EXPECT_EQ(failureOf([&] { call(0); }), kRangeError);
  EXPECT_EQ(call.idCounter, 65533);
  EXPECT_EQ(call.elementIndex, 0);
  // Record e as if fully written, but terminal 2's link id and side keep the
  // host's bytes and values[0] stays cleared.
  RecordBytes expected = written(before, 0, circuitRows(65533, recordOrder(kCatalogue[0]))[0]);
  // Restores the bytes from the link id up to and including the side, which also removes the
  // wrapped id 0 that circuitRows put there. The inclusive bound covers the side because it is a
  // single byte.
  for (std::size_t i = TElemRec::terminal2LinkId.offset; i <= TElemRec::terminal2LinkSide.offset;
       ++i) {
    expected[i] = before[i];
  }
  // The value is stored after the links, so a failure at a link leaves it at zero although the
  // catalogue has already been read.
  put(expected.data(), TElemRec::values.unit(0), 0.0);
  expectBytes(call.element(0), expected);
  for (std::size_t i = 1; i < 4; ++i) expectBytes(call.element(i), before);
  EXPECT_EQ(catalogue().log(), completeRead("ReadNumDB(1,values,4)"));
  expectLockReleased();
}

TEST_F(InitParCompoTest, RaisesAnOverflowErrorForAFullIdCounter) {
  ElementCall call;
  call.idCounter = 65535;
  const RecordBytes before = bytesOf(call.element(0));
  EXPECT_EQ(failureOf([&] { call(0); }), kOverflowError);
  EXPECT_EQ(call.idCounter, 65535);
  EXPECT_TRUE(catalogue().log().empty());
  // The record's values are cleared before the id is taken, so they are zero even though the
  // counter could not be raised and the catalogue was not opened.
  expectBytes(call.element(0), valuesCleared(before));
  expectLockReleased();
}

TEST_F(InitParCompoTest, ChecksEveryElementRecordIndex) {
  const struct {
    const char* name;
    std::size_t elements;
    std::uint16_t elementIndex;
    std::uint32_t failure;
    std::uint16_t idCounter;  // on return, from 0
    std::size_t recordsWritten;
    std::vector<std::string> log;
  } cases[] = {
      {"first record beyond the array", 4, 4, kRangeError, 0, 0, {}},
      {"empty array", 0, 0, kRangeError, 0, 0, {}},
      {"third record beyond the array", 6, 4, kRangeError, 3, 2,
       completeRead("ReadNumDB(1,values,4)")},
      {"element index at 65535", 65536, 65535, kOverflowError, 1, 1,
       completeRead("ReadNumDB(1,values,4)")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fillCatalogue(catalogue());
    ElementCall call(1, row.elements);
    call.elementIndex = row.elementIndex;
    EXPECT_EQ(failureOf([&] { call(0); }), row.failure);
    EXPECT_EQ(call.elementIndex, row.elementIndex) << "written before the end";
    EXPECT_EQ(call.idCounter, row.idCounter);
    EXPECT_EQ(catalogue().log(), row.log);
    const std::vector<double> values = recordOrder(kCatalogue[0]);
    for (std::size_t i = 0; i < row.recordsWritten; ++i) {
      EXPECT_EQ(get<double>(call.element(row.elementIndex + i), TElemRec::values.unit(0)),
                values[i])
          << "record " << row.elementIndex + i;
    }
    expectLockReleased();
  }
}

TEST_F(InitParCompoTest, ChecksTheInstanceIndexWhenItReadsTheInstance) {
  ElementCall call(2, 4);
  const RecordBytes before = bytesOf(call.element(0));
  EXPECT_EQ(failureOf([&] { call(2); }), kRangeError);
  // The index fails before a cell is converted, and the first element record and the id counter
  // are still untouched.
  EXPECT_EQ(numconv().calls(), 0);
  EXPECT_TRUE(catalogue().log().empty());
  EXPECT_EQ(call.idCounter, 0);
  expectBytes(call.element(0), before);
  expectLockReleased();
}

TEST_F(InitParCompoTest, VariesEachValueWithinTheTolerance) {
  // Fields 1, 2, 4, 8: each record's values[0] divided by its field is the
  // factor itself.
  catalogue().reset();
  catalogue().addRecord(u"Xtal", {1.0, 2.0, 4.0, 8.0});
  // Powers of two make the multiplication and the division exact, so the factors can be held to
  // the precise ends of the range.
  const std::vector<double> fields = recordOrder({1.0, 2.0, 4.0, 8.0});
  const struct {
    double tolerance;
    double low, high;
  } cases[] = {{10, 0.9, 1.1}, {100, 0.0, 2.0}, {-10, 0.9, 1.1}};
  for (const auto& row : cases) {
    SCOPED_TRACE("tolerance " + std::to_string(row.tolerance));
    FloatArrayMemory values({0, row.tolerance});
    const double width = row.high - row.low;
    // Both start at the opposite end of the range, so the first draws replace them.
    double lowest = row.high, highest = row.low;
    std::vector<double> previous;
    for (int n = 0; n < 2000; ++n) {
      // A new call for each round starts the counters at zero again; the ids of 2000 rounds are
      // not added up.
      ElementCall call;
      ASSERT_EQ(call.withValues(0, values.first()), 1);
      std::vector<double> factors = call.values(0);
      for (std::size_t i = 0; i < 4; ++i) factors[i] /= fields[i];
      for (double factor : factors) {
        // A negative tolerance mirrors the range: (0.9, 1.1].
        const bool inside = row.tolerance < 0 ? factor > row.low && factor <= row.high
                                              : factor >= row.low && factor < row.high;
        ASSERT_TRUE(inside) << "call " << n << ": factor " << factor;
        lowest = std::min(lowest, factor);
        highest = std::max(highest, factor);
      }
      // previous is empty in the first round, so that comparison passes. Later rounds fail if the
      // generator restarts with the same sequence in each call.
      ASSERT_NE(factors, previous) << "calls " << n - 1 << " and " << n << " drew the same";
      ASSERT_FALSE(factors[0] == factors[1] && factors[1] == factors[2] && factors[2] == factors[3])
          << "call " << n << " drew one factor for all four values";
      previous = factors;
    }
    // 8000 draws reach into the outer 2 % of the range on both sides.
    EXPECT_LT(lowest, row.low + 0.02 * width);
    EXPECT_GT(highest, row.high - 0.02 * width);
  }
}

TEST_F(InitParCompoTest, ReadsOnlyTheLowBitsOfItsNarrowArguments) {
  using WideFn =
      std::uint8_t(std::uintptr_t, std::uint64_t, std::uint16_t*, void*, void*, std::uintptr_t,
                   std::uint16_t*, std::uintptr_t, std::uint64_t, const double*, std::uint64_t);
  auto* initParCompo = plugin().function<WideFn>("InitParCompo");
  ASSERT_NE(initParCompo, nullptr);
  ElementCall call(2, 4);
  call.setCatalogIndex(1, 2);
  // If the flag's upper bits counted, these values would select record 4 and no cell would be
  // converted. The expected log has record 3, from the instance's catalogue index 2.
  FloatArrayMemory ignored({3, 0});
  // index 0x10001 is 1; useValues 0x100 is false; language 0xABCD0009 is 9.
  EXPECT_EQ(initParCompo(0, 0x10001, &call.elementIndex, call.componentsVariable(),
                         call.elementsVariable(), 0, &call.idCounter, 0, 0xABCD0009,
                         ignored.first(), 0x100),
            1);
  EXPECT_EQ(numconv().calls(), 20);
  EXPECT_EQ(catalogue().log(), completeRead("ReadNumDB(3,values,4)"));
  EXPECT_EQ(get<std::uint32_t>(call.element(0), TElemRec::componentIndex), 1u);
}

}  // namespace
}  // namespace hxtest
