// The host's record layouts as a host documents them: the one table of byte
// offsets and widths outside the plug-in, from which the reference host, the
// test programs, the fuzz targets and the benchmarks build and read records.
// It is written apart from the plug-in's own layout headers, so that a wrong
// offset cannot agree with itself: tests/unit/host_layout_test.cpp compares
// the two field by field. All integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace xtal::records {

// One field: its offset, and through its unit type and count its width. An
// array field holds `count` units, unit i at unit(i).
template <typename T, std::size_t Count = 1>
struct Field {
  static_assert(std::is_trivially_copyable_v<T>);
  using Unit = T;
  static constexpr std::size_t unitSize = sizeof(T);
  static constexpr std::size_t count = Count;
  static constexpr std::size_t size() { return sizeof(T) * Count; }

  std::size_t offset;

  constexpr Field<T> unit(std::size_t i) const { return {offset + sizeof(T) * i}; }
};

// Where a field lies and how wide it is, for tables of fields of any type.
struct FieldLayout {
  std::size_t offset, unitSize, count;
  constexpr std::size_t size() const { return unitSize * count; }
};
template <typename T, std::size_t Count>
constexpr FieldLayout layoutOf(Field<T, Count> field) {
  return {field.offset, sizeof(T), Count};
}

// A host array's signed 64-bit record count, in the bytes before its first record.
inline constexpr std::size_t kArrayCountSize = 8;

// One row of the module table handed to PElectro.
namespace TModuleRow {
inline constexpr std::size_t size = 64;
inline constexpr Field<char16_t, 17> name{0};      // file name, NUL-terminated when shorter
inline constexpr Field<std::uint64_t> handle{40};  // module handle; 0 ends the table
}  // namespace TModuleRow

// One component instance of the schematic.
namespace TCompoRec {
inline constexpr std::size_t size = 6680;
inline constexpr Field<std::uint32_t> ident{0};         // matched against TOwnerRow::ident
inline constexpr Field<std::uint16_t> catalogIndex{4};  // catalogue entry, from 0
inline constexpr Field<char16_t, 10> kindName{6};
inline constexpr Field<std::uint16_t> symbolWidth{36};   // pixels
inline constexpr Field<std::uint16_t> symbolHeight{38};  // pixels
inline constexpr Field<std::uint16_t> pinCount{50};
// Pin i at pins + pinSize * i; its fields are offsets within the pin.
inline constexpr std::size_t pins = 52;
inline constexpr std::size_t pinSize = 12;
inline constexpr Field<std::uint16_t> pinX{0};
inline constexpr Field<std::uint16_t> pinY{2};
inline constexpr Field<std::uint8_t> pinState{11};
// Parameter text cell i: 16 UTF-16 units, NUL-terminated when shorter.
inline constexpr std::size_t paramCellUnits = 16;
using ParamCell = std::array<char16_t, paramCellUnits>;
inline constexpr Field<ParamCell, 20> paramText{5666};
}  // namespace TCompoRec

// One row of the owner table handed to NumChgCompo.
namespace TOwnerRow {
inline constexpr std::size_t size = 64;
inline constexpr Field<std::uint32_t> ident{48};
}  // namespace TOwnerRow

// One primitive element of the simulator. Terminal t joins the element of
// its link id at that element's terminal linkSide (0 the first, 1 the
// second) and carries the component pin its pin names (-1 for none).
namespace TElemRec {
inline constexpr std::size_t size = 152;
inline constexpr Field<std::uint32_t> marker{0};          // kElementMarker
inline constexpr Field<std::uint16_t> kind{4};            // ElementKind
inline constexpr Field<std::uint32_t> componentIndex{8};  // the owning instance
inline constexpr Field<std::uint32_t> reserved{12};
inline constexpr Field<std::uint16_t> id{16};
inline constexpr Field<std::uint16_t> terminalCount{18};
inline constexpr Field<std::uint32_t> terminal1Marker{24};  // kElementMarker
inline constexpr Field<std::uint16_t> terminal1LinkId{28};
inline constexpr Field<std::uint8_t> terminal1LinkSide{30};
inline constexpr Field<std::uint32_t> terminal2Marker{36};
inline constexpr Field<std::uint16_t> terminal2LinkId{40};
inline constexpr Field<std::uint8_t> terminal2LinkSide{42};
inline constexpr Field<std::int16_t> terminal1Pin{44};
inline constexpr Field<std::int16_t> terminal2Pin{46};
inline constexpr Field<double, 10> values{72};  // values[0] is the element's value

// The fields of terminal t (0 or 1), for loops over both.
struct Terminal {
  Field<std::uint32_t> marker;
  Field<std::uint16_t> linkId;
  Field<std::uint8_t> linkSide;
  Field<std::int16_t> pin;
};
inline constexpr Terminal terminal[2] = {
    {terminal1Marker, terminal1LinkId, terminal1LinkSide, terminal1Pin},
    {terminal2Marker, terminal2LinkId, terminal2LinkSide, terminal2Pin},
};
}  // namespace TElemRec

// The value of every marker field of an element record.
inline constexpr std::uint32_t kElementMarker = 0x2E808424;

// The simulator's element kinds.
enum class ElementKind : std::uint16_t { Resistor = 2, Inductor = 3, Capacitor = 10 };

// Raw byte access at an offset, for what is not a field of the table.
template <typename T>
void put(std::byte* at, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(at + offset, &value, sizeof value);
}
template <typename T>
T get(const std::byte* at, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

// A field of one unit (an array's through unit(i)), written or read in the
// field's own width: another width does not compile. put<uint16_t>(r, f, 16)
// names the width of a literal.
template <typename Value, typename T>
void put(std::byte* record, Field<T> field, Value value) {
  static_assert(sizeof(Value) == sizeof(T), "a value of the field's own width");
  put(record, field.offset, value);
}
template <typename Value, typename T>
Value get(const std::byte* record, Field<T> field) {
  static_assert(sizeof(Value) == sizeof(T), "a value of the field's own width");
  return get<Value>(record, field.offset);
}

}  // namespace xtal::records
