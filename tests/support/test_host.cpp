// The parts of the test host that are the same on every platform.
#include "test_host.h"

namespace hxtest {

GuardedText::GuardedText(std::size_t capacity, char16_t fill)
    : memory_(capacity * sizeof(char16_t)), capacity_(capacity) {
  for (std::size_t i = 0; i < capacity_; ++i) put(memory_.data(), 2 * i, fill);
}

// Cuts the text at the capacity. With capacity 4, "abc" gets its NUL in unit 3, while "abcd" fills
// the buffer and leaves no NUL. Units behind the NUL keep what they held.
void GuardedText::set(const std::u16string& text) {
  for (std::size_t i = 0; i < text.size() && i < capacity_; ++i)
    put(memory_.data(), 2 * i, text[i]);
  if (text.size() < capacity_) put(memory_.data(), 2 * text.size(), char16_t{0});
}

std::u16string GuardedText::text() const {
  std::u16string result;
  // The capacity test comes first, so a text without NUL ends before the guard page is read.
  for (std::size_t i = 0; i < capacity_ && unit(i) != 0; ++i) result.push_back(unit(i));
  return result;
}

// A negative count allocates only the 8 bytes of the count itself, though the count is still
// stored as given. Two records of 10 bytes take 8 + 20 = 28 bytes, and the array variable points
// at byte 8.
HostArrayMemory::HostArrayMemory(std::size_t recordSize, std::int64_t count, std::byte fill)
    : memory_(sizeof(std::int64_t) + recordSize * static_cast<std::size_t>(count < 0 ? 0 : count)),
      recordSize_(recordSize),
      first_(memory_.data() + sizeof(std::int64_t)) {
  // The fill covers the count too, so the count has to be written after it.
  std::memset(memory_.data(), static_cast<int>(fill), memory_.size());
  setCount(count);
}

std::vector<std::u16string> ReportRecorder::reports() const {
  std::vector<std::u16string> texts;
  for (const Message& m : messages_) {
    if (m.message == kReportFirstNotice) texts.push_back(m.text);
  }
  return texts;
}

std::intptr_t ReportRecorder::receive(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
  Message logged{message, wParam, lParam, {}};
  if ((message == kReportFirstNotice || message == kReportSecondNotice) && wParam != 0) {
    const auto* units = reinterpret_cast<const std::byte*>(wParam);
    for (std::size_t i = 0; i < kReportBufferUnits && get<char16_t>(units, 2 * i) != 0; ++i) {
      logged.text.push_back(get<char16_t>(units, 2 * i));
    }
  }
  // Logged before the callback runs, so that onMessage finds the message in messages().
  messages_.push_back(logged);
  if (onMessage) onMessage(message);
  if (message == kReportBufferRequest)
    return giveBuffer_ ? static_cast<std::intptr_t>(bufferAddress()) : 0;
  return 0;
}

std::string utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace hxtest
