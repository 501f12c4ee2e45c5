// HostText: a host-owned UTF-16 buffer and its capacity in characters.
// Written up to capacity - 1 units and a NUL; longer text is cut. Nothing is
// written after the NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hx::host {

class HostText {
 public:
  // Checks the capacity before anything is written: a range error below 1, an
  // overflow error for -2147483648.
  HostText(void* buffer, std::int32_t capacity);

  // Replaces the buffer's text.
  void assign(std::u16string_view text);

  // Adds text after what this writer has written so far; once capacity - 1
  // units are stored, further text is dropped.
  void append(std::u16string_view text);

  std::size_t length() const { return length_; }

 private:
  std::byte* buffer_;
  std::size_t limit_;  // capacity - 1
  std::size_t length_ = 0;
};

// Reads the first `capacity` units of a host text, ending early at a NUL; an
// empty text for a capacity below 1. Reads nothing past the capacity.
std::u16string readHostText(const void* buffer, std::int32_t capacity);

}  // namespace hx::host
