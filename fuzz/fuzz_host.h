// Shared pieces of the fuzz targets: exact-size host buffers and the outcome
// rules every export call must keep.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace hxfuzz {

// A heap block of exactly `bytes` bytes; AddressSanitizer reports any access
// outside it.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::size_t bytes)
      : bytes_(bytes), data_(new std::byte[bytes == 0 ? 1 : bytes]) {}
  std::byte* data() const { return data_.get(); }
  std::size_t size() const { return bytes_; }

 private:
  std::size_t bytes_;
  std::unique_ptr<std::byte[]> data_;
};

enum class Outcome { Returned, RangeError, OverflowError, NoMemory };

// Runs a call and classifies how it ended; any other exception escapes and
// is reported by the fuzzer as a crash.
template <typename Call>
Outcome outcomeOf(Call&& call) {
  try {
    call();
    return Outcome::Returned;
  } catch (const std::range_error&) {
    return Outcome::RangeError;
  } catch (const std::overflow_error&) {
    return Outcome::OverflowError;
  } catch (const std::bad_alloc&) {
    return Outcome::NoMemory;
  }
}

// The outcome a capacity argument must give where the export writes text.
inline Outcome capacityOutcome(std::int32_t capacity) {
  if (capacity == INT32_MIN) return Outcome::OverflowError;
  return capacity < 1 ? Outcome::RangeError : Outcome::Returned;
}

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

inline std::u16string readUnits(const std::byte* buffer, std::size_t count) {
  std::u16string text(count, u'\0');
  std::memcpy(text.data(), buffer, count * sizeof(char16_t));
  return text;
}

}  // namespace hxfuzz
