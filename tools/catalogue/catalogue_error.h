// Why a catalogue could not be loaded: one English line for the user, naming
// the file and the line and column of the fault where it has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/message_text.h"

namespace xtal {

// A place in a catalogue file: line and column from 1, in characters; a
// byte-order mark is not counted. 0 where a fault has no place in the file.
struct TextPosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

class CatalogueError : public std::runtime_error {
 public:
  explicit CatalogueError(std::u16string reason, TextPosition at = {}, std::u16string file = {});

  const std::u16string& reason() const { return reason_; }
  TextPosition position() const { return at_; }
  const std::u16string& file() const { return file_; }

  // "\"FILE\": line L, column C: REASON", with only the parts known; what()
  // is the same text in UTF-8.
  std::u16string message() const;

  CatalogueError at(TextPosition position) const {
    return CatalogueError(reason_, position, file_);
  }
  CatalogueError inFile(std::u16string file) const { return CatalogueError(reason_, at_, file); }

 private:
  std::u16string reason_;
  TextPosition at_;
  std::u16string file_;
};

// A value that the format cannot read ("20f", or none), in a load that goes
// on past such values to find every one: its entry and field, and why.
struct UnreadValue {
  std::size_t entry;  // from 0
  std::size_t field;
  CatalogueError error;
};

}  // namespace xtal
