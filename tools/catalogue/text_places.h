// Lines and columns of places in a catalogue's UTF-8 text, as messages give
// them: from 1, columns in characters, line ends as XML reads them (a line
// feed, a carriage return, or the two as a pair).
#pragma once

#include <cstddef>
#include <string_view>

#include "catalogue/catalogue_error.h"

namespace xtal {

// The place of byte `offset` of valid UTF-8 text; the end of the text for an
// offset beyond it.
TextPosition placeOf(std::string_view text, std::size_t offset);

// The byte offset of place `at`: a column beyond its line's end is the end of
// the line, a line beyond the text the end of the text.
std::size_t offsetOf(std::string_view text, TextPosition at);

// offsetOf for places asked in rising order, walking on from the last one.
class OffsetCounter {
 public:
  explicit OffsetCounter(std::string_view text) : text_(text) {}
  std::size_t at(TextPosition place);

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  TextPosition at_{1, 1};
};

// placeOf for offsets asked in rising order, walking on from the last one.
class PlaceCounter {
 public:
  explicit PlaceCounter(std::string_view text) : text_(text) {}
  TextPosition at(std::size_t offset);

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  TextPosition at_{1, 1};
};

}  // namespace xtal
