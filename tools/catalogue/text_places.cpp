/*
 * Converts between byte offsets and line-and-column places by walking the text byte by byte. Each
 * counter keeps the offset and place it last reached, so rising queries carry on from there, and
 * one before the kept position starts again from the top. placeOf and offsetOf each run a fresh
 * counter for a single query.
 */
#include "catalogue/text_places.h"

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

std::size_t OffsetCounter::at(TextPosition place) {
  if (place.line < at_.line || (place.line == at_.line && place.column < at_.column)) {
    offset_ = 0;
    at_ = {1, 1};
  }
  const auto lineEnd = [&](std::size_t i) { return text_[i] == '\n' || text_[i] == '\r'; };
  while (at_.line < place.line) {
    while (offset_ < text_.size() && !lineEnd(offset_)) ++offset_;
    if (offset_ == text_.size()) return offset_;
    offset_ += text_.compare(offset_, 2, "\r\n") == 0 ? 2 : 1;
    at_ = {at_.line + 1, 1};
  }
  while (at_.column < place.column && offset_ < text_.size() && !lineEnd(offset_)) {
    // The continuation bytes go with their lead byte, so one column is one whole character.
    ++offset_;
    while (offset_ < text_.size() && isContinuation(text_[offset_])) ++offset_;
    ++at_.column;
  }
  return offset_;
}

std::size_t offsetOf(std::string_view text, TextPosition at) { return OffsetCounter(text).at(at); }

}  // namespace xtal
