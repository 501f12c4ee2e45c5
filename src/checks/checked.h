// Checked narrowing and counter arithmetic. Every value stored into a 16- or
// 32-bit host field, and every counter step, goes through these.
#pragma once

#include <cstdint>
#include <limits>

#include "checks/run_time_error.h"

namespace hx::checks {

// value converted to To; a range error when it does not fit.
template <typename To, typename From>
To checkedNarrow(From value) {
  static_assert(std::numeric_limits<To>::is_integer && std::numeric_limits<From>::is_integer);
  To narrowed{};
  if (__builtin_add_overflow(value, 0, &narrowed)) rangeError();
  return narrowed;
}

// a + b in T; an overflow error when the sum does not fit.
template <typename T>
T checkedAdd(T a, T b) {
  T sum{};
  if (__builtin_add_overflow(a, b, &sum)) overflowError();
  return sum;
}

// a - b in T; an overflow error when the difference does not fit.
template <typename T>
T checkedSubtract(T a, T b) {
  T difference{};
  if (__builtin_sub_overflow(a, b, &difference)) overflowError();
  return difference;
}

}  // namespace hx::checks
