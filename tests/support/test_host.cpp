// The parts of the test host that are the same on every platform.
#include "test_host.h"

namespace hxtest {

GuardedText::GuardedText(std::size_t capacity, char16_t fill)
    : memory_(capacity * sizeof(char16_t)), capacity_(capacity) {
  for (std::size_t i = 0; i < capacity_; ++i) put(memory_.data(), 2 * i, fill);
}

void GuardedText::set(const std::u16string& text) {
  for (std::size_t i = 0; i < text.size() && i < capacity_; ++i)
    put(memory_.data(), 2 * i, text[i]);
  if (text.size() < capacity_) put(memory_.data(), 2 * text.size(), char16_t{0});
}

std::u16string GuardedText::text() const {
  std::u16string result;
  for (std::size_t i = 0; i < capacity_ && unit(i) != 0; ++i) result.push_back(unit(i));
  return result;
}

HostArrayMemory::HostArrayMemory(std::size_t recordSize, std::int64_t count, std::byte fill)
    : memory_(sizeof(std::int64_t) + recordSize * static_cast<std::size_t>(count < 0 ? 0 : count)),
      recordSize_(recordSize),
      first_(memory_.data() + sizeof(std::int64_t)) {
  std::memset(memory_.data(), static_cast<int>(fill), memory_.size());
  setCount(count);
}

}  // namespace hxtest
