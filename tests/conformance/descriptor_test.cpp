// Identity, GetTypOp, RInCompo, CalCompo, PointCompo, MakeCompo, ChangeCompo
// and OpenCompo: what the component is, and a new instance's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component_record.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

// Checks the exports that describe the component and those that stamp a record, by filling memory
// with a known pattern, calling the export and comparing the bytes. Identity returns
// length-prefixed strings, PointCompo writes the symbol geometry into a single record, and three
// further exports stamp one record of an array. Those three run through one table of adapters, so
// the same index and lock checks cover them despite their different argument orders. Expected
// records are built by the putSymbolGeometry and putKindName helpers on a copy of the pattern.
const std::string kWebAddress = HX_TEST_WEB_ADDRESS;  // the build's setting

TEST(ComponentDescriptor, AnswersTheSameConstantsWhateverTheArguments) {
  auto* getTypOp = pluginExport<GetTypOpFn>("GetTypOp");
  auto* rInCompo = pluginExport<RInCompoFn>("RInCompo");
  auto* calCompo = pluginExport<CalCompoFn>("CalCompo");
  EXPECT_EQ(getTypOp(), 2);
  // With all bits set, the 16-bit arguments of CalCompo arrive as 0xFFFF, so both extremes of
  // their range are covered.
  const std::uintptr_t all = ~std::uintptr_t{0};
  const std::array<std::uintptr_t, 4> arguments[] = {
      {0, 0, 0, 0}, {1, 2, 3, 4}, {all, all, all, all}};
  for (const auto& a : arguments) {
    SCOPED_TRACE("first argument " + std::to_string(a[0]));
    EXPECT_EQ(rInCompo(a[0], a[1], a[2], a[3]), 4);
    EXPECT_EQ(calCompo(std::uint16_t(a[0]), a[1], a[2], std::uint16_t(a[3])), 1);
  }
}

struct IdentityCase {
  const char* name;
  std::int32_t maxima[5];
  std::string expected[5];
};

// The maximum is a 32-bit argument of which the low byte counts: 0x1FF and -1 both mean 255, while
// 0x100 and INT32_MIN mean 0 and give an empty string. A maximum of 9 cuts the first string to its
// first word.
TEST(Identity, CutsEachStringToTheLowByteOfItsMaximum) {
  auto* identity = pluginExport<IdentityFn>("Identity");
  const IdentityCase cases[] = {
      {"all 255",
       {255, 255, 255, 255, 255},
       {"Composant Quartz", "Ozy", "V16.0", kWebAddress, "HepXtal"}},
      {"max1 9", {9, 255, 255, 255, 255}, {"Composant", "Ozy", "V16.0", kWebAddress, "HepXtal"}},
      {"low bytes 255",
       {0x1FF, -1, 0x7FFFFFFF, 0x1FF, 0x12FF},
       {"Composant Quartz", "Ozy", "V16.0", kWebAddress, "HepXtal"}},
      {"low bytes 0", {0, 0x100, 0x7FFFFF00, INT32_MIN, 0}, {"", "", "", "", ""}},
      {"short", {1, 2, 3, 8, 7}, {"C", "Oz", "V16", kWebAddress.substr(0, 8), "HepXtal"}},
  };
  for (const IdentityCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Each buffer holds the length byte and as many characters as its
    // maximum's low byte allows, and ends at an inaccessible page.
    std::vector<std::unique_ptr<GuardedMemory>> buffers;
    for (const std::int32_t maximum : row.maxima) {
      // The size runs from 1 to 256 bytes. A maximum of 0 leaves room for the length byte alone,
      // so writing even one character would hit the inaccessible page.
      buffers.push_back(std::make_unique<GuardedMemory>(1 + (maximum & 0xFF)));
      std::fill_n(buffers.back()->data(), buffers.back()->size(), std::byte{0xAA});
    }
    identity(buffers[0]->data(), row.maxima[0], buffers[1]->data(), row.maxima[1],
             buffers[2]->data(), row.maxima[2], buffers[3]->data(), row.maxima[3],
             buffers[4]->data(), row.maxima[4]);
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE("string " + std::to_string(i + 1));
      const std::byte* bytes = buffers[i]->data();
      const auto length = std::size_t(bytes[0]);
      // This has to stop the test on a mismatch: the next check reads as many characters as the
      // length byte says, and a wrong length could lead it past the buffer.
      ASSERT_EQ(length, row.expected[i].size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1, length), row.expected[i]);
      // Unused room must keep its pattern. Ozy with maximum 255 occupies bytes 0 to 3, so bytes 4
      // to 255 must still be 0xAA.
      for (std::size_t j = 1 + length; j < buffers[i]->size(); ++j) {
        EXPECT_EQ(bytes[j], std::byte{0xAA}) << "byte " << j << " written past the string";
      }
    }
  }
}

// Identity's strings are compared byte by byte, and plain ASCII has one byte per character in the
// usual code pages. The accepted range is 0x20 to 0x7E.
TEST(Identity, WebAddressIsPrintableAscii) {
  EXPECT_FALSE(kWebAddress.empty());
  for (const char c : kWebAddress) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "character " << int(c);
}

TEST(PointCompo, WritesExactlyTheSymbolGeometry) {
  auto* pointCompo = pluginExport<PointCompoFn>("PointCompo");
  GuardedMemory record(TCompoRec::size);
  // The geometry contains zeros, such as pinState and the y of pin 0. Over a 0xFF background a
  // forgotten zero shows up, which a zeroed record would hide.
  std::fill_n(record.data(), TCompoRec::size, std::byte{0xFF});
  std::vector<std::byte> expected = recordBytes(record.data());
  putSymbolGeometry(expected.data());
  pointCompo(record.data());
  EXPECT_TRUE(sameRecord(record.data(), expected));
}

// MakeCompo, ChangeCompo and OpenCompo, each called with its index and
// component array in its own positions. The index slot is 64 bits wide: only
// its low 16 bits are the index.
struct StampExport {
  const char* name;
  std::function<std::uint8_t(std::uint64_t indexSlot, void* components)> call;
  // MakeCompo answers 1, the other two 0.
  std::uint8_t answer;
  bool writesGeometry;
};

// Each lambda puts the index and the array where its export expects them; ChangeCompo has a 16-bit
// argument between the two. Callers can then treat the three alike.
std::vector<StampExport> stampExports() {
  using MakeWide = std::uint8_t(std::uintptr_t, std::uint64_t, void*, std::uintptr_t,
                                std::uintptr_t, std::uintptr_t, std::uint16_t);
  using ChangeWide = std::uint8_t(std::uintptr_t, std::uint64_t, std::uint16_t, void*,
                                  std::uintptr_t, std::uintptr_t, std::uint16_t);
  using OpenWide =
      std::uint8_t(std::uintptr_t, std::uint64_t, void*, std::uintptr_t, std::uintptr_t);
  auto* make = pluginExport<MakeWide>("MakeCompo");
  auto* change = pluginExport<ChangeWide>("ChangeCompo");
  auto* open = pluginExport<OpenWide>("OpenCompo");
  // Arguments the exports do not read carry values that are no valid index.
  return {
      {"MakeCompo", [make](std::uint64_t i, void* c) { return make(7, i, c, 7, 7, 7, 9); }, 1,
       true},
      {"ChangeCompo", [change](std::uint64_t i, void* c) { return change(7, i, 7, c, 7, 7, 9); }, 0,
       false},
      {"OpenCompo", [open](std::uint64_t i, void* c) { return open(7, i, c, 7, 7); }, 0, false},
  };
}

// Joined with index 2 this gives a slot ending in 0x0002. An export that read 32 bits would see
// 0xA5A50002 and miss the record.
constexpr std::uint64_t kIndexSlotHighBits = 0xA5A5A5A5'A5A50000;

TEST(ComponentStamp, WritesOnlyTheRecordAtTheIndex) {
  for (const StampExport& stamp : stampExports()) {
    for (std::size_t index = 0; index < 3; ++index) {
      SCOPED_TRACE(std::string(stamp.name) + ", record " + std::to_string(index));
      // Record i of the three lies TCompoRec::size * i bytes after record 0; the last
      // one ends at an inaccessible page.
      HostArrayMemory components(TCompoRec::size, 3, std::byte{0xFF});
      const std::vector<std::byte> untouched = recordBytes(components.record(0));
      // The expected record starts from the untouched bytes, so a write outside the stamped fields
      // also counts as a difference.
      std::vector<std::byte> stamped = untouched;
      putKindName(stamped.data());
      if (stamp.writesGeometry) putSymbolGeometry(stamped.data());

      EXPECT_EQ(stamp.call(kIndexSlotHighBits | index, components.variable()), stamp.answer);
      for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("checking record " + std::to_string(i));
        EXPECT_TRUE(sameRecord(components.record(i), i == index ? stamped : untouched));
      }
      EXPECT_EQ(get<std::int64_t>(components.record(0) - kArrayCountSize, 0), 3) << "count changed";
    }
  }
}

// The stated count decides, not the memory: with three records present and a count of 2, index 2
// would be writable and must still fail. Count -1 catches an unsigned comparison, which would
// accept index 0, and 65535 catches an index taken as signed, which would become -1.
TEST(ComponentStamp, RaisesARangeErrorBeforeWritingAndReleasesTheLock) {
  struct ArrayCase {
    const char* name;
    std::int64_t records;  // records in memory, ending at an inaccessible page
    std::int64_t count;    // the count the host states
    bool null;
    std::uint16_t index;
  };
  const ArrayCase cases[] = {
      {"null array", 0, 0, true, 0},
      {"count 0", 0, 0, false, 0},
      {"index = count, record in memory", 3, 2, false, 2},
      {"index = count, past the memory", 3, 3, false, 3},
      {"negative count", 1, -1, false, 0},
      {"index 65535", 3, 3, false, 0xFFFF},
  };
  for (const StampExport& stamp : stampExports()) {
    for (const ArrayCase& row : cases) {
      SCOPED_TRACE(std::string(stamp.name) + ", " + row.name);
      HostArrayMemory components(TCompoRec::size, row.records, std::byte{0xFF});
      components.setCount(row.count);
      if (row.null) components.setNull();
      EXPECT_EQ(failureOf([&] { stamp.call(row.index, components.variable()); }), kRangeError);
      // A null array has no records to read back.
      if (!row.null) {
        const std::vector<std::byte> untouched(TCompoRec::size, std::byte{0xFF});
        for (std::int64_t i = 0; i < row.records; ++i) {
          EXPECT_TRUE(sameRecord(components.record(i), untouched)) << "record " << i;
        }
      }
      // A separate valid array is used on another thread, since the thread that failed might
      // re-enter a lock it still holds.
      HostArrayMemory other(TCompoRec::size, 1);
      EXPECT_TRUE(finishesOnOtherThread([&] { stamp.call(0, other.variable()); }))
          << "the lock was not released";
    }
  }
}

}  // namespace
}  // namespace hxtest
