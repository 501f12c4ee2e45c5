// The host's record layouts as a host documents them: the one table of byte
// offsets and widths that the test programs, fuzz targets and benchmarks
// build records from. It is written apart from the plug-in's own layout
// headers, so that a wrong offset cannot agree with itself; a unit test of
// the portable build compares the two field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hxtest {

// One field: its offset and the width of its unit in bytes; an array field
// has `count` units, unit i at unit(i).
struct Field {
  std::size_t offset;
  std::size_t unitSize;
  std::size_t count = 1;

  constexpr std::size_t size() const { return unitSize * count; }
  constexpr Field unit(std::size_t i) const { return {offset + unitSize * i, unitSize}; }
};

// A host array's signed 64-bit record count, in the bytes before its first record.
inline constexpr std::size_t kArrayCountSize = 8;

namespace TModuleRow {
inline constexpr std::size_t size = 64;
inline constexpr Field name{0, 2, 17};  // UTF-16, NUL-terminated when shorter
inline constexpr Field handle{40, 8};   // 0 ends the table
}  // namespace TModuleRow

namespace TCompoRec {
inline constexpr std::size_t size = 6680;
inline constexpr Field ident{0, 4};
inline constexpr Field catalogIndex{4, 2};
inline constexpr Field kindName{6, 2, 10};
inline constexpr Field symbolWidth{36, 2};
inline constexpr Field symbolHeight{38, 2};
inline constexpr Field pinCount{50, 2};
// Pin i at pins + pinSize * i; its fields are offsets within the pin.
inline constexpr std::size_t pins = 52;
inline constexpr std::size_t pinSize = 12;
inline constexpr Field pinX{0, 2};
inline constexpr Field pinY{2, 2};
inline constexpr Field pinState{11, 1};
// Parameter text cell i: 16 UTF-16 units, NUL-terminated when shorter.
inline constexpr std::size_t paramCellUnits = 16;
inline constexpr Field paramText{5666, 32, 20};
}  // namespace TCompoRec

namespace TOwnerRow {
inline constexpr std::size_t size = 64;
inline constexpr Field ident{48, 4};
}  // namespace TOwnerRow

namespace TElemRec {
inline constexpr std::size_t size = 152;
inline constexpr Field marker{0, 4};
inline constexpr Field kind{4, 2};
inline constexpr Field componentIndex{8, 4};
inline constexpr Field reserved{12, 4};
inline constexpr Field id{16, 2};
inline constexpr Field terminalCount{18, 2};
inline constexpr Field terminal1Marker{24, 4};
inline constexpr Field terminal1LinkId{28, 2};
inline constexpr Field terminal1LinkSide{30, 1};
inline constexpr Field terminal2Marker{36, 4};
inline constexpr Field terminal2LinkId{40, 2};
inline constexpr Field terminal2LinkSide{42, 1};
inline constexpr Field terminal1Pin{44, 2};
inline constexpr Field terminal2Pin{46, 2};
inline constexpr Field values{72, 8, 10};
}  // namespace TElemRec

// The value of every marker field of an element record.
inline constexpr std::uint32_t kElementMarker = 0x2E808424;

// Raw byte access at an offset.
template <typename T>
void put(std::byte* at, std::size_t offset, T value) {
  std::memcpy(at + offset, &value, sizeof value);
}
template <typename T>
T get(const std::byte* at, std::size_t offset) {
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

// A test that reads or writes a field in a width of its own is broken: it ends
// here, naming the field's offset.
inline void requireWidth(const Field& field, std::size_t width) {
  if (field.unitSize == width) return;
  std::fprintf(stderr, "field at offset %zu is %zu bytes wide, accessed as %zu\n", field.offset,
               field.unitSize, width);
  std::abort();
}

// One unit of a field (the field itself when it has one unit).
template <typename T>
void put(std::byte* record, const Field& field, T value) {
  requireWidth(field, sizeof value);
  put(record, field.offset, value);
}
template <typename T>
T get(const std::byte* record, const Field& field) {
  requireWidth(field, sizeof(T));
  return get<T>(record, field.offset);
}

}  // namespace hxtest
