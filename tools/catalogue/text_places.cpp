#include "text_places.h"

namespace xtal {
namespace {

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

TextPosition PlaceCounter::at(std::size_t offset) {
  if (offset < offset_) {
    offset_ = 0;
    at_ = {1, 1};
  }
  for (; offset_ < offset && offset_ < text_.size(); ++offset_) {
    const char byte = text_[offset_];
    if (byte == '\r' || (byte == '\n' && (offset_ == 0 || text_[offset_ - 1] != '\r'))) {
      ++at_.line;
      at_.column = 1;
    } else if (byte != '\n' && !isContinuation(byte)) {
      ++at_.column;
    }
  }
  return at_;
}

TextPosition placeOf(std::string_view text, std::size_t offset) {
  return PlaceCounter(text).at(offset);
}

std::size_t offsetOf(std::string_view text, TextPosition at) {
  std::size_t offset = 0;
  for (std::uint32_t line = 1; line < at.line; ++line) {
    while (offset < text.size() && text[offset] != '\n' && text[offset] != '\r') ++offset;
    if (offset == text.size()) return offset;
    offset += text.compare(offset, 2, "\r\n") == 0 ? 2 : 1;
  }
  for (std::uint32_t column = 1; column < at.column && offset < text.size(); ++column) {
    if (text[offset] == '\n' || text[offset] == '\r') break;
    ++offset;
    while (offset < text.size() && isContinuation(text[offset])) ++offset;
  }
  return offset;
}

}  // namespace xtal
