// Field access in host records. Records are a byte contract: every field is
// read and written with memcpy at its named offset, never through a struct.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace hx::host {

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

}  // namespace hx::host
