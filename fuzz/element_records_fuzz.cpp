// InitParCompo with random TVal arrays (NaN, infinities, huge values, values
// at the ends of 32 bits), parameter texts, counters, component and element
// array sizes, catalogue field counts and library variants. Every host array
// is allocated to its exact size. The outcome, the report, the counters, the
// catalogue calls and the records written must be the ones the host is
// promised for that input.
#include <sanitizer/asan_interface.h>

#include <cfenv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

namespace TCompoRec = hxtest::TCompoRec;
namespace TElemRec = hxtest::TElemRec;
using hxtest::kArrayCountSize;
using hxtest::kElementMarker;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The fuzz target picks one by index 0 to 3, so the range it draws from must grow with this list.
// Entry 0 has every export; each other one lacks the export it names.
constexpr const char* kCatalogueVariants[] = {"catalg", "catalg_without_LoadDB",
                                              "catalg_without_ReadNumDB", "catalg_without_CloseDB"};
constexpr const char* kNumconvVariants[] = {"numconv", "numconv_without_StrHepToFloat"};

// The host's bytes in an open element record must still hold this value after the call; the final
// loop compares against a record filled with it.
constexpr std::uint8_t kElementFill = 0xA5;

// The host's element array. Near element index 65535 it holds some 65 536
// records (10 MB), and making, filling, copying and comparing that at each such
// input kept the target on fresh pages most of its time. One block of the
// largest size is kept instead; each input's array is placed at its end, so
// that the array ends where the block does, and only the record count and the
// records a call may write (e to e + 3) are open: AddressSanitizer reports any
// access to the rest, which is poisoned.
class ElementArray {
 public:
  // The largest array asked for is element index 65535 plus 5 records after it, 65540 in all, so
  // the subtraction in place() cannot go below zero.
  static constexpr std::size_t kMaxRecords = 65535 + 6;

  ElementArray() : block_(kArrayCountSize + TElemRec::size * kMaxRecords) {
    ASAN_POISON_MEMORY_REGION(block_.data(), block_.size());
  }
  // The body runs before block_ is destroyed, so the memory goes back to the allocator unpoisoned.
  ~ElementArray() { ASAN_UNPOISON_MEMORY_REGION(block_.data(), block_.size()); }
  ElementArray(const ElementArray&) = delete;
  ElementArray& operator=(const ElementArray&) = delete;

  // An array of `count` records whose records `first` to `first + 3` (those
  // within the count; none when `open` is false) hold kElementFill. Answers
  // the address of record 0.
  std::byte* place(std::size_t count, std::size_t first, bool open) {
    // This has to come first: close() finds the previous input's window through header_, openFrom_
    // and openTo_, which the next lines overwrite.
    close();
    // Skipping the unused records puts the array's end at the block's end. With a count of 0 the
    // header fills the last bytes of the block; with 65540 it starts one record into it.
    header_ = block_.data() + TElemRec::size * (kMaxRecords - count);
    ASAN_UNPOISON_MEMORY_REGION(header_, kArrayCountSize);
    const auto stored = static_cast<std::int64_t>(count);
    std::memcpy(header_, &stored, kArrayCountSize);
    // Both ends are clamped to the count. For first 2 and count 4, records 2 and 3 are open; for
    // first 6 and count 4, both ends are 4 and nothing is.
    openFrom_ = open ? std::min(first, count) : 0;
    openTo_ = open ? std::min(first + 4, count) : 0;
    ASAN_UNPOISON_MEMORY_REGION(record(openFrom_), TElemRec::size * (openTo_ - openFrom_));
    // Only the open records are filled, at most four, so the cost of an input does not depend on
    // the array's length.
    std::memset(record(openFrom_), kElementFill, TElemRec::size * (openTo_ - openFrom_));
    return header_ + kArrayCountSize;
  }

  // Counts from the header of the current array, so an address from before the latest place()
  // belongs to another layout.
  std::byte* record(std::size_t r) const { return header_ + kArrayCountSize + TElemRec::size * r; }
  std::size_t openFrom() const { return openFrom_; }
  std::size_t openTo() const { return openTo_; }

 private:
  void close() {
    // Nothing has been placed yet on the first call, and there is no window to poison again.
    if (header_ == nullptr) return;
    ASAN_POISON_MEMORY_REGION(header_, kArrayCountSize);
    ASAN_POISON_MEMORY_REGION(record(openFrom_), TElemRec::size * (openTo_ - openFrom_));
  }

  ExactBuffer block_;
  std::byte* header_ = nullptr;
  std::size_t openFrom_ = 0, openTo_ = 0;
};

// One instance serves every input of the process; its block is allocated and poisoned once, at the
// first use.
ElementArray& elementArray() {
  static ElementArray instance;
  return instance;
}

// Parameter cell texts and what the value-conversion double makes of them (0
// for a text that is no number).
struct Cell {
  std::u16string text;
  double number;
};
// The order matters: the target takes entry 6 by its index for the cells it does not vary. As a
// tolerance, 2.5 rounds to 2 and 3.5 to 4, while 1e10 does not fit 32 bits and must give a range
// error.
const Cell kCells[] = {{u"10", 10},   {u"0", 0},       {u"100", 100},   {u"150", 150},
                       {u"-5", -5},   {u"abc", 0},     {u"", 0},        {u"2.5", 2.5},
                       {u"1e9", 1e9}, {u"1e10", 1e10}, {u"-0.5", -0.5}, {u"3.5", 3.5}};

// Half the draws are ordinary values, half sit on an edge. For instance 2147483646.5 rounds to
// 2147483646 and still names a record after the 1 is added, while 2147483647.0 does not;
// -2147483649.0 names a record but is no valid tolerance.
double consumeValue(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPointInRange<double>(-8, 120);
  return in.PickValueInArray<double>({kNaN,
                                      kInfinity,
                                      -kInfinity,
                                      1e300,
                                      -1e300,
                                      2147483647.0,
                                      2147483646.5,
                                      2147483647.5,
                                      -2147483648.5,
                                      -2147483649.0,
                                      -2147483649.5,
                                      -2147483650.0,
                                      0.5,
                                      1.5,
                                      2.5,
                                      -0.5,
                                      0,
                                      1,
                                      3,
                                      10,
                                      100,
                                      -10,
                                      1e-300});
}

// value when it is a signed 32-bit integer.
std::optional<std::int64_t> int32Value(double value) {
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  // The check must precede the cast, which is undefined for a double outside the target's range.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// round() to nearest, ties to even, when the result is a signed 32-bit integer.
std::optional<std::int64_t> roundToInt32(double value) { return int32Value(std::nearbyint(value)); }

// The record number TVal[0] names: round(TVal[0]) + 1, when that sum is a
// signed 32-bit integer.
std::optional<std::int64_t> recordNumberOf(double value) {
  // The 1 is added in double, before the range check, so the sum cannot overflow and only the sum
  // has to fit: -2147483649.0 gives -2147483648 and is accepted.
  return int32Value(std::nearbyint(value) + 1);
}

// What the host is promised for one call.
struct Expected {
  Outcome outcome = Outcome::Returned;
  HostBool result = 0;
  int report = 0;
  std::uint16_t idCounter = 0;
  std::uint16_t elementIndex = 0;
  std::string log;
  // True once the catalogue was loaded by a variant that has no CloseDB, whatever happens
  // afterwards.
  bool open = false;
  int rowsWritten = 0;  // complete rows written from record e on
};

// Ids and links are offsets from c, the first id of the call (the id counter plus 1). The last
// member is the index of the catalogue field that values[0] is drawn around.
struct Row {
  std::uint16_t kind;
  std::uint16_t idOffset;
  std::uint16_t link1, side1, link2, side2;
  std::int16_t pin1, pin2;
  std::size_t field;
};
// The four rows form a closed ring in which each link is mirrored: row 0 side 0 meets row 1 side
// 0, 1 meets 2, 2 meets 3, and row 3 side 1 returns to row 0 side 1. With an id counter of 10, row
// 0 has id 11 and links to 12 and 14. Only row 0 has pins other than -1.
constexpr Row kRows[4] = {{10, 0, 1, 0, 3, 1, 0, 1, 2},
                          {2, 1, 0, 0, 2, 0, -1, -1, 0},
                          {3, 2, 1, 1, 3, 0, -1, -1, 3},
                          {10, 3, 2, 1, 0, 1, -1, -1, 1}};

using hxtest::get;

// The fields of an element record that the plug-in writes; every other byte
// is the host's.
constexpr hxtest::FieldLayout kWrittenFields[] = {layoutOf(TElemRec::marker),
                                                  layoutOf(TElemRec::kind),
                                                  layoutOf(TElemRec::componentIndex),
                                                  layoutOf(TElemRec::reserved),
                                                  layoutOf(TElemRec::id),
                                                  layoutOf(TElemRec::terminalCount),
                                                  layoutOf(TElemRec::terminal1Marker),
                                                  layoutOf(TElemRec::terminal1LinkId),
                                                  layoutOf(TElemRec::terminal1LinkSide),
                                                  layoutOf(TElemRec::terminal2Marker),
                                                  layoutOf(TElemRec::terminal2LinkId),
                                                  layoutOf(TElemRec::terminal2LinkSide),
                                                  layoutOf(TElemRec::terminal1Pin),
                                                  layoutOf(TElemRec::terminal2Pin),
                                                  layoutOf(TElemRec::values)};

// Compares byte by byte and skips those inside a written field, so it also holds for a record the
// call filled only in part. The values of the written fields are checked separately.
bool hostBytesKept(const std::byte* record, const std::byte* before) {
  for (std::size_t i = 0; i < TElemRec::size; ++i) {
    const bool written = std::any_of(std::begin(kWrittenFields), std::end(kWrittenFields),
                                     [i](const hxtest::FieldLayout& field) {
                                       return i >= field.offset && i < field.offset + field.size();
                                     });
    if (!written && record[i] != before[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string catalogueVariant = kCatalogueVariants[in.ConsumeIntegralInRange<int>(0, 3)];
  const bool withStrHepToFloat = in.ConsumeIntegralInRange<int>(0, 7) != 7;
  const std::uint16_t language = in.ConsumeIntegral<std::uint16_t>();

  // The catalogue: records of 0 to 6 fields, and perhaps a field count of its own.
  const InputCatalogue input(catalogueVariant);
  hxtest::CatalogueDouble& catalogue = input.get();
  std::vector<std::vector<double>> records(in.ConsumeIntegralInRange<std::size_t>(0, 4));
  // Follows the longest record and stays 0 without records. The expectations below take it as the
  // field count the catalogue answers, unless the override replaces it.
  std::int32_t fieldCount = 0;
  for (std::vector<double>& fields : records) {
    fields.resize(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (double& field : fields) field = in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    catalogue.addRecord(u"entry", fields);
    fieldCount = std::max(fieldCount, static_cast<std::int32_t>(fields.size()));
  }
  // The override may contradict the records: negative counts must end in a range error, and 100000
  // exceeds the fields of any record. The record count set with it does not enter the
  // expectations.
  if (in.ConsumeBool()) {
    fieldCount = in.PickValueInArray<std::int32_t>({-1, 0, 3, 4, 5, 100000, INT32_MIN});
    catalogue.setCounts(in.PickValueInArray<std::int32_t>({0, -1, 2}), fieldCount);
  }

  // The components: 0 to 3 records (or a null array), each with its entry and
  // its parameter cells.
  const bool nullComponents = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  const std::size_t componentCount = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  ExactBuffer components(kArrayCountSize + TCompoRec::size * componentCount);
  std::memset(components.data(), 0x3C, components.size());
  std::memcpy(components.data(), &componentCount, kArrayCountSize);
  // The values the call must work with when TVal is not used: the catalogue index first, then the
  // number of each parameter cell.
  std::vector<std::vector<double>> instanceValues(componentCount);
  for (std::size_t i = 0; i < componentCount; ++i) {
    std::byte* record = components.data() + kArrayCountSize + TCompoRec::size * i;
    const auto catalogIndex = in.ConsumeIntegralInRange<std::uint16_t>(0, 6);
    hxtest::put(record, TCompoRec::catalogIndex, catalogIndex);
    instanceValues[i].push_back(catalogIndex);
    for (std::size_t cell = 0; cell < TCompoRec::paramText.count; ++cell) {
      // Only the first two cells are drawn from the input; the others take a fixed entry and
      // consume no input bytes.
      const Cell& chosen =
          cell < 2 ? kCells[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCells) - 1)]
                   : kCells[6];
      // Zeroed and copied at full cell width, so no 0x3C filler remains behind a short text.
      char16_t units[TCompoRec::paramCellUnits] = {};
      std::copy(chosen.text.begin(), chosen.text.end(), units);
      std::memcpy(record + TCompoRec::paramText.unit(cell).offset, units, sizeof units);
      instanceValues[i].push_back(chosen.number);
    }
  }
  const std::vector<std::byte> componentsBefore(components.data(),
                                                components.data() + components.size());
  std::byte* componentsFirst = nullComponents ? nullptr : components.data() + kArrayCountSize;
  const auto index = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);

  // TVal as the host passes it, or none.
  const bool useValues = in.ConsumeBool();
  const bool nullValues = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  std::vector<double> given(in.PickValueInArray<std::size_t>({0, 1, 2, 3, 21, 25}));
  for (double& value : given) value = consumeValue(in);
  // One input in eight stores a count of -1 in front of the values, which must be treated as an
  // empty array even though doubles follow.
  const std::int64_t givenCount =
      in.ConsumeIntegralInRange<int>(0, 7) == 7 ? -1 : static_cast<std::int64_t>(given.size());
  ExactBuffer values(kArrayCountSize + sizeof(double) * given.size());
  std::memcpy(values.data(), &givenCount, kArrayCountSize);
  std::byte* const firstValue = values.data() + kArrayCountSize;
  if (!given.empty()) std::memcpy(firstValue, given.data(), sizeof(double) * given.size());
  const double* TVal = nullValues ? nullptr : reinterpret_cast<const double*>(firstValue);

  // The elements, the counters.
  const bool high = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  // The high range straddles the last index that can succeed: from 65532 the fourth record is
  // 65535, while from 65533 the index would have to pass 65535.
  const std::uint16_t elementIndex = high ? in.ConsumeIntegralInRange<std::uint16_t>(65531, 65535)
                                          : in.ConsumeIntegralInRange<std::uint16_t>(0, 6);
  const std::size_t recordsAfter = in.ConsumeIntegralInRange<std::size_t>(0, 5);
  const std::size_t recordsShort = in.ConsumeIntegralInRange<std::size_t>(0, 2);
  // The minimum keeps the unsigned result from wrapping at small indexes. Index 5 with 0 after and
  // 2 short gives 3 records, so the first one is already out of range; with 2 after and 0 short it
  // gives 7, so two rows fit and the third fails.
  const std::size_t elementCount =
      elementIndex + recordsAfter - std::min<std::size_t>(elementIndex, recordsShort);
  const bool nullElements = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  ElementArray& elements = elementArray();
  // Placed even when the host passes a null array, since this also closes the previous input's
  // window; then no record is open.
  std::byte* const elementsPlaced = elements.place(elementCount, elementIndex, !nullElements);
  std::byte* elementsFirst = nullElements ? nullptr : elementsPlaced;
  // The high half surrounds the limit of the ids: 65531 is the last counter from which four ids
  // fit, 65532 to 65534 fail at the links, and 65535 cannot be raised at all.
  const std::uint16_t idCounter = in.ConsumeBool()
                                      ? in.ConsumeIntegralInRange<std::uint16_t>(65529, 65535)
                                      : in.ConsumeIntegral<std::uint16_t>();

  // What the call must do, step by step.
  Expected expected;
  expected.idCounter = idCounter;
  expected.elementIndex = elementIndex;
  std::vector<double> tval;
  bool tvalEmpty = false;
  // A lambda, so that each failing step can return and leave the expectations as they stood there.
  // The order of the steps is part of the promise: when several things are wrong, the first one
  // decides the outcome.
  [&] {
    if (!withStrHepToFloat) {
      expected.report = 2;
      return;
    }
    if (useValues) {
      // With TVal in use the component array is not consulted, so a null array or an index past
      // its end is no error on this path.
      tvalEmpty = nullValues || givenCount <= 0;
      if (!tvalEmpty) tval = given;
    } else if (nullComponents || index >= componentCount) {
      expected.outcome = Outcome::RangeError;
      return;
    } else {
      tval = instanceValues[index];
    }
    if (tvalEmpty) {
      expected.report = 3;
      return;
    }
    // A null array counts as having no records, which makes any element index a range error.
    const std::size_t elementRecords = nullElements ? 0 : elementCount;
    if (elementIndex >= elementRecords) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    if (idCounter == 65535) {
      expected.outcome = Outcome::OverflowError;
      return;
    }
    // Computed in 32 bits so that the check of id c + 3 below cannot wrap. The counter is raised
    // before the catalogue is loaded and stays raised when a later step fails.
    const std::uint32_t firstId = idCounter + 1u;
    expected.idCounter = static_cast<std::uint16_t>(firstId);
    if (catalogueVariant == "catalg_without_LoadDB") {
      expected.report = 59;
      return;
    }
    expected.log = "LoadDB(DBXtal.xml)\n";
    const bool hasCloseDB = catalogueVariant != "catalg_without_CloseDB";
    const std::string closing = hasCloseDB ? "CloseDB()\n" : "";
    expected.open = !hasCloseDB;
    // Closing is expected on the failing paths as well, once the catalogue has been loaded.
    expected.log += closing;  // taken back below where a read comes first
    // This comes before the test for a missing ReadNumDB, so a negative count raises a range error
    // in that variant too instead of report 60.
    if (fieldCount < 0) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    if (catalogueVariant == "catalg_without_ReadNumDB") {
      expected.report = 60;
      return;
    }
    const std::optional<std::int64_t> entry = recordNumberOf(tval[0]);
    if (!entry) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    const std::int64_t recordNo = *entry;
    // Rebuilt in full because the read falls between loading and closing. A field count of 4 logs
    // "values" and 3; a count of 0 logs "null" and -1.
    expected.log = "LoadDB(DBXtal.xml)\nReadNumDB(" + std::to_string(recordNo) + "," +
                   (fieldCount == 0 ? "null" : "values") + "," + std::to_string(fieldCount - 1) +
                   ")\n" + closing;
    // The rows use fields 0 to 3, so four are needed. The check follows the read, which therefore
    // stays in the expected log.
    if (fieldCount < 4) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    // A missing second value and one that does not fit 32 bits after rounding end the same way.
    const std::optional<std::int64_t> tolerance =
        tval.size() < 2 ? std::nullopt : roundToInt32(tval[1]);
    if (!tolerance) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    // Record e's links reach id c + 3.
    if (firstId + 3 > 65535) {
      expected.outcome = Outcome::RangeError;
      return;
    }
    expected.rowsWritten = 1;
    // Each row first advances the index, then the id counter, then reaches its record. A row
    // stopped by the index overflow leaves the counter alone, while one past the array's end has
    // already raised it: with first id 11 and room for two rows, the counter ends at 13.
    for (int row = 1; row < 4; ++row) {
      if (elementIndex + row - 1 == 65535) {
        expected.outcome = Outcome::OverflowError;
        return;
      }
      expected.idCounter = static_cast<std::uint16_t>(firstId + row);
      if (static_cast<std::size_t>(elementIndex + row) >= elementRecords) {
        expected.outcome = Outcome::RangeError;
        return;
      }
      ++expected.rowsWritten;
    }
    // The host's index changes only when all four rows are complete, and then names the last
    // record written, not the one after it.
    expected.elementIndex = static_cast<std::uint16_t>(elementIndex + 3);
    // A missing CloseDB shows only at the end: the records and both counters are complete, yet the
    // answer is false with report 61.
    expected.report = hasCloseDB ? 0 : 61;
    expected.result = hasCloseDB ? 1 : 0;
  }();

  bindModules(reportWindow().handle(),
              {{u"catalg.dll", catalogue.handle()},
               {u"numconv.dll",
                hxtest::NumconvDouble::get(kNumconvVariants[withStrHepToFloat ? 0 : 1]).handle()}});
  // Both are cleared after the setup, just before the call, so what is checked below comes from
  // this call alone.
  reportWindow().clear();
  catalogue.clearLog();
  ExactBuffer elementIndexVariable(2), idCounterVariable(2);
  store(elementIndexVariable, elementIndex);
  store(idCounterVariable, idCounter);
  // Neither 0 nor 1, so an answer that was never stored cannot pass for a real one.
  HostBool result = 0xEE;
  const Outcome outcome = outcomeOf([&] {
    result = InitParCompo(0, index, reinterpret_cast<std::uint16_t*>(elementIndexVariable.data()),
                          &componentsFirst, &elementsFirst, 0,
                          reinterpret_cast<std::uint16_t*>(idCounterVariable.data()), 0, language,
                          TVal, useValues ? 1 : 0);
  });

  require(outcome == expected.outcome, "unexpected outcome");
  // A call that raised has no answer to compare; the report, counters, log and host memory are
  // checked in either case.
  if (outcome == Outcome::Returned) require(result == expected.result, "unexpected result");
  requireReport(reportWindow(), expected.report);
  require(load<std::uint16_t>(idCounterVariable) == expected.idCounter, "id counter");
  require(load<std::uint16_t>(elementIndexVariable) == expected.elementIndex, "element index");
  require(catalogue.logText() == expected.log, "unexpected catalogue calls");
  require(catalogue.isOpen() == expected.open, "catalogue left open, or closed");
  require(std::memcmp(components.data(), componentsBefore.data(), components.size()) == 0,
          "component records written");
  if (given.size() > 0) {
    require(std::memcmp(firstValue, given.data(), sizeof(double) * given.size()) == 0,
            "TVal written");
  }

  // Records outside e to e + 3 cannot be reached (they are poisoned); within
  // them, the host's bytes are as they were; every complete row is the table's.
  std::byte before[TElemRec::size];
  std::memset(before, kElementFill, sizeof before);
  // When this loop runs at all, openFrom() equals the element index, so r minus that index is the
  // row number from 0. For a null array, or an index past the end, the range is empty.
  for (std::size_t r = elements.openFrom(); r < elements.openTo(); ++r) {
    const std::byte* record = elements.record(r);
    require(hostBytesKept(record, before), "host bytes of a record written");
    const int row = static_cast<int>(r - elementIndex);
    // A row the call stopped in may be partly written, so only the host's bytes are checked there.
    if (row >= expected.rowsWritten) continue;
    const Row& expectedRow = kRows[row];
    // Cannot wrap here: a complete row implies an id counter of at most 65531.
    const std::uint16_t c = static_cast<std::uint16_t>(idCounter + 1);
    require(get<std::uint32_t>(record, TElemRec::marker) == kElementMarker &&
                get<std::uint32_t>(record, TElemRec::terminal1Marker) == kElementMarker &&
                get<std::uint32_t>(record, TElemRec::terminal2Marker) == kElementMarker,
            "markers");
    require(get<std::uint16_t>(record, TElemRec::kind) == expectedRow.kind, "kind");
    require(get<std::uint32_t>(record, TElemRec::componentIndex) == index &&
                get<std::uint32_t>(record, TElemRec::reserved) == 0,
            "component index");
    require(get<std::uint16_t>(record, TElemRec::id) == c + expectedRow.idOffset, "id");
    require(get<std::uint16_t>(record, TElemRec::terminalCount) == 2, "terminal count");
    require(get<std::uint16_t>(record, TElemRec::terminal1LinkId) == c + expectedRow.link1 &&
                get<std::uint8_t>(record, TElemRec::terminal1LinkSide) == expectedRow.side1 &&
                get<std::uint16_t>(record, TElemRec::terminal2LinkId) == c + expectedRow.link2 &&
                get<std::uint8_t>(record, TElemRec::terminal2LinkSide) == expectedRow.side2,
            "links");
    require(get<std::int16_t>(record, TElemRec::terminal1Pin) == expectedRow.pin1 &&
                get<std::int16_t>(record, TElemRec::terminal2Pin) == expectedRow.pin2,
            "pins");
    for (std::size_t v = 1; v < TElemRec::values.count; ++v) {
      require(get<double>(record, TElemRec::values.unit(v)) == 0, "values 1-9");
    }
    // values[0]: the catalogue field times a factor within the tolerance.
    const std::int64_t recordNo = *recordNumberOf(tval[0]);
    // Stays 0 when the catalogue has no such record or the record is too short. TVal[0] = 0 names
    // record 1, which is records[0]; if that has two fields, row 0, which wants field 2, expects
    // 0.
    double field = 0;
    if (recordNo >= 1 && static_cast<std::size_t>(recordNo) <= records.size()) {
      const std::vector<double>& fields = records[static_cast<std::size_t>(recordNo) - 1];
      if (expectedRow.field < fields.size()) field = fields[expectedRow.field];
    }
    const double tolerance = static_cast<double>(*roundToInt32(tval[1]));
    const double value = get<double>(record, TElemRec::values.unit(0));
    // The tolerance is a percentage whose sign does not matter: a field of 200 with 10 or -10
    // allows 180 to 220. The small factor and the 1e-300 in the test leave room for rounding, also
    // where the bound is 0.
    const double bound = std::fabs(field) * std::fabs(tolerance) / 100;
    require(std::isfinite(value) && std::fabs(value - field) <= bound * (1 + 1e-12) + 1e-300,
            "value outside the tolerance");
  }
  return 0;
}
