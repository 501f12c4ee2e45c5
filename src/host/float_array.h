// PTPa: an array of 64-bit floats passed by value as the address of its first
// element (null when empty), with the signed 64-bit element count in the 8
// bytes before it. The plug-in only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "checks/run_time_error.h"

namespace hx::host {

class FloatArray {
 public:
  // The array as the host passes it.
  static FloatArray fromHost(const double* first) {
    std::int64_t count = 0;
    if (first != nullptr) {
      std::memcpy(&count, reinterpret_cast<const std::byte*>(first) - sizeof count, sizeof count);
    }
    return FloatArray(first, count);
  }

  // An array of the plug-in's own.
  FloatArray(const double* first, std::int64_t count) : first_(first), count_(count) {}

  // Empty: null, or a count that holds no element.
  bool empty() const { return first_ == nullptr || count_ <= 0; }

  // Element index; a range error at or beyond the count.
  double at(std::int64_t index) const {
    if (first_ == nullptr || index < 0 || index >= count_) checks::rangeError();
    double value;
    std::memcpy(&value, first_ + index, sizeof value);
    return value;
  }

 private:
  const double* first_;
  std::int64_t count_;
};

}  // namespace hx::host
