// The text of a catalogue file, checked before any XML reader sees it: the
// bytes must be valid text of their encoding and hold only characters that
// XML allows, so that the reader is given clean UTF-8 or nothing, and only
// the markup that every reader reads alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_error.h"
#include "text/utf.h"

namespace xtal {

class CatalogueText {
 public:
  // The document as an XML reader is given it (catalogue_markup.h): UTF-8
  // without a byte-order mark, an XML declaration, comments, processing
  // instructions or CDATA sections. Valid while the bytes given to
  // checkCatalogueText are, and this object.
  std::string_view utf8() const { return rewritten_ ? std::string_view(storage_) : original(); }

  // Where a place in utf8() stands in the file; a place beyond the end of
  // the text is its end, and one without a line is left as it is.
  TextPosition inFile(TextPosition inText) const;
  // The same for many places at once, found in one pass over the text.
  std::vector<TextPosition> inFile(const std::vector<TextPosition>& inText) const;

 private:
  friend CatalogueText checkCatalogueText(std::string_view bytes);

  // The file's text as UTF-8, before the markup was rewritten.
  std::string_view original() const;

  std::string_view original_;  // a UTF-8 file's bytes, after any byte-order mark
  std::string decoded_;        // a UTF-16 file's text
  bool utf16_ = false;
  std::string storage_;
  bool rewritten_ = false;
};

// Checks and decodes a catalogue file's bytes. The encoding is UTF-8, or
// UTF-16 of either byte order as its byte-order mark (or its first character,
// "<") says; an XML declaration must name the same or none. Refused, with the
// line and column of the first fault: bytes that are not valid text of the
// encoding (overlong, surrogate, cut short or beyond U+10FFFF in UTF-8; a lone
// surrogate or an odd length in UTF-16); a character that XML does not allow
// (U+0000, other control characters than tab, line feed and carriage return,
// U+FFFE, U+FFFF); a text without a document; and what rewriteMarkup refuses.
CatalogueText checkCatalogueText(std::string_view bytes);

}  // namespace xtal
