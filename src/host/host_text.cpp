/*
 * Writes and reads bounded UTF-16 text in buffers owned by the caller, through memcpy so that
 * their addresses need no alignment. The constructor fixes the limit, and assign rewinds the
 * length before handing over to append. As append does all the writing, the text ends in a NUL
 * after either call.
 */
#include "host/host_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "checks/run_time_error.h"

namespace hx::host {

HostText::HostText(void* buffer, std::int32_t capacity) : buffer_(static_cast<std::byte*>(buffer)) {
  if (capacity == std::numeric_limits<std::int32_t>::min()) checks::overflowError();
  if (capacity < 1) checks::rangeError();
  limit_ = static_cast<std::size_t>(capacity) - 1;
}

void HostText::assign(std::u16string_view text) {
  length_ = 0;
  append(text);
}

void HostText::append(std::u16string_view text) {
  // length_ never exceeds limit_, so the subtraction cannot wrap. With capacity 4 and two units
  // stored, adding three copies one.
  const std::size_t count = std::min(text.size(), limit_ - length_);
  if (count > 0) {
    std::memcpy(buffer_ + length_ * sizeof(char16_t), text.data(), count * sizeof(char16_t));
  }
  length_ += count;
  const char16_t nul = 0;
  std::memcpy(buffer_ + length_ * sizeof(char16_t), &nul, sizeof nul);
}

std::u16string readHostText(const void* buffer, std::int32_t capacity) {
  std::u16string text;
  if (capacity < 1 || buffer == nullptr) return text;
  const auto* units = static_cast<const std::byte*>(buffer);
  for (std::int32_t i = 0; i < capacity; ++i) {
    char16_t unit;
    std::memcpy(&unit, units + static_cast<std::size_t>(i) * sizeof unit, sizeof unit);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace hx::host
