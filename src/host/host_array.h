// A host array passed by reference: the address of the host's array variable,
// which holds the address of the first record (null when empty). The signed
// 64-bit record count sits in the 8 bytes before the first record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "checks/run_time_error.h"

namespace hx::host {

class HostArray {
 public:
  HostArray(const void* arrayVariable, std::size_t recordSize)
      : variable_(static_cast<const std::byte*>(arrayVariable)), recordSize_(recordSize) {}

  // The record count; 0 for a null array. Re-read from the host on every call.
  std::int64_t count() const {
    const std::byte* first = firstRecord();
    if (first == nullptr) return 0;
    std::int64_t count = 0;
    std::memcpy(&count, first - sizeof count, sizeof count);
    return count;
  }

  // Record index; a range error for an index at or beyond the count, and for
  // any index into a null array. Re-reads the array variable.
  std::byte* at(std::int64_t index) const {
    std::byte* first = firstRecord();
    if (first == nullptr || index < 0) checks::rangeError();
    std::int64_t count = 0;
    std::memcpy(&count, first - sizeof count, sizeof count);
    if (index >= count) checks::rangeError();
    return first + recordSize_ * static_cast<std::size_t>(index);
  }

 private:
  std::byte* firstRecord() const {
    if (variable_ == nullptr) return nullptr;
    std::byte* first = nullptr;
    std::memcpy(&first, variable_, sizeof first);
    return first;
  }

  const std::byte* variable_;
  std::size_t recordSize_;
};

}  // namespace hx::host
