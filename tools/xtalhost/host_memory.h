// Memory this host owns and hands to the plug-in: arrays of records with their
// count in front, and byte access at a record's offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host_layout.h"

namespace xtalhost {

template <typename T>
T readAt(const std::byte* at, std::size_t offset) {
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

template <typename T>
void writeAt(std::byte* at, std::size_t offset, T value) {
  std::memcpy(at + offset, &value, sizeof value);
}

// A host array: `count` zeroed records of `recordSize` bytes after the 64-bit
// count, and the array variable that holds the first record's address. The
// plug-in is handed the variable's address.
class HostArray {
 public:
  HostArray(std::size_t recordSize, std::size_t count)
      : recordSize_(recordSize), storage_(kArrayCountBytes + recordSize * count) {
    writeAt(storage_.data(), 0, static_cast<std::int64_t>(count));
    first_ = count == 0 ? nullptr : storage_.data() + kArrayCountBytes;
  }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;

  const void* variable() const { return &first_; }
  std::size_t count() const { return (storage_.size() - kArrayCountBytes) / recordSize_; }
  std::byte* record(std::size_t i) { return first_ + recordSize_ * i; }
  const std::byte* record(std::size_t i) const { return first_ + recordSize_ * i; }

 private:
  std::size_t recordSize_;
  std::vector<std::byte> storage_;
  std::byte* first_;
};

}  // namespace xtalhost
