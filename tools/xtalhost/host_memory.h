// Memory this host owns and hands to the plug-in: arrays of records with their
// count in front, laid out by the host's record table (host_records.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host_records/host_records.h"

namespace xtalhost {

// The host's record layouts and their typed access (put, get).
using namespace xtal::records;

// A host array: `count` zeroed records of `recordSize` bytes after the 64-bit
// count, and the array variable that holds the first record's address. The
// plug-in is handed the variable's address.
class HostArray {
 public:
  HostArray(std::size_t recordSize, std::size_t count)
      : recordSize_(recordSize), storage_(kArrayCountSize + recordSize * count) {
    put(storage_.data(), 0, static_cast<std::int64_t>(count));
    first_ = count == 0 ? nullptr : storage_.data() + kArrayCountSize;
  }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;

  const void* variable() const { return &first_; }
  std::size_t count() const { return (storage_.size() - kArrayCountSize) / recordSize_; }
  std::byte* record(std::size_t i) { return first_ + recordSize_ * i; }
  const std::byte* record(std::size_t i) const { return first_ + recordSize_ * i; }

 private:
  std::size_t recordSize_;
  std::vector<std::byte> storage_;
  std::byte* first_;
};

}  // namespace xtalhost
