// The text of a catalogue file, checked before any XML reader sees it: the
// bytes must be valid text of their encoding and hold only characters that
// XML allows, so that the reader is given clean UTF-8 or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_error.h"
#include "text/utf.h"

namespace xtal {

class CatalogueText {
 public:
  // The document as UTF-8 without a byte-order mark. Valid while the bytes
  // given to checkCatalogueText are, and this object.
  std::string_view utf8() const { return rewritten_ ? std::string_view(storage_) : original_; }

  // Where a place in utf8() stands in the file: a character reference above
  // U+FFFF, written as its character in utf8(), moves the columns after it; a
  // place beyond the end of the text is its end.
  TextPosition inFile(TextPosition inText) const;

 private:
  friend CatalogueText checkCatalogueText(std::string_view bytes);

  struct ColumnShift {
    std::uint32_t line;
    std::uint32_t column;  // in utf8(): later columns of the line stand `by` further right
    std::uint32_t by;
  };

  std::string_view original_;
  std::string storage_;
  bool rewritten_ = false;
  std::vector<ColumnShift> shifts_;
};

// Checks and decodes a catalogue file's bytes. The encoding is UTF-8, or
// UTF-16 of either byte order as its byte-order mark (or its first character,
// "<") says; an XML declaration must name the same or none. Refused, with the
// line and column of the first fault: bytes that are not valid text of the
// encoding (overlong, surrogate, cut short or beyond U+10FFFF in UTF-8; a lone
// surrogate or an odd length in UTF-16); a character that XML does not allow
// (U+0000, other control characters than tab, line feed and carriage return,
// U+FFFE, U+FFFF), also as a character reference; a text without a document.
// Character references above U+FFFF are replaced by their character.
CatalogueText checkCatalogueText(std::string_view bytes);

}  // namespace xtal
