// Field access in host records. Records are a byte contract: every field is
// read and written with memcpy at its offset, never through a struct.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace hx::host {

// One field of a host record: its offset, and through its unit type and count
// its width. An array field holds `count` units, unit i at unit(i).
template <typename T, std::size_t Count = 1>
struct Field {
  static_assert(std::is_trivially_copyable_v<T>);
  using Unit = T;
  static constexpr std::size_t count = Count;
  static constexpr std::size_t size = sizeof(T) * Count;

  std::size_t offset;

  constexpr std::size_t unit(std::size_t i) const { return offset + sizeof(T) * i; }
};

// Raw access at an offset, for host variables that are not records.
template <typename T>
T readField(const std::byte* record, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

template <typename T>
void writeField(std::byte* record, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(record + offset, &value, sizeof value);
}

template <typename T>
T readField(const std::byte* record, Field<T> field) {
  return readField<T>(record, field.offset);
}

// The value must have the field's own type: a write of another width does
// not compile.
template <typename T, typename Value>
void writeField(std::byte* record, Field<T> field, Value value) {
  static_assert(std::is_same_v<T, Value>, "a value of the field's own type");
  writeField<T>(record, field.offset, value);
}

// Unit i of an array field.
template <typename T, std::size_t Count>
T readUnit(const std::byte* record, Field<T, Count> field, std::size_t i) {
  return readField<T>(record, field.unit(i));
}

template <typename T, std::size_t Count, typename Value>
void writeUnit(std::byte* record, Field<T, Count> field, std::size_t i, Value value) {
  static_assert(std::is_same_v<T, Value>, "a value of the field's own type");
  writeField<T>(record, field.unit(i), value);
}

}  // namespace hx::host
