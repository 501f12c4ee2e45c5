// The markup of a catalogue's text, as far as the library reads it before an
// XML reader does. Wine's XmlLite misreads comments, processing instructions
// and CDATA sections where they cross its buffers (it refused valid files,
// dropped an entry, read a value with the section's end in it) and ends the
// process on a comment of 256 KiB, so the reader is never given one: it reads
// the same document with none of them, nor an XML declaration.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtal {

// The XML declaration at the start of `text`: the offset after it, and the
// encoding it names (a view into text) with the offset of the name. None when
// the text does not start with one. Throws CatalogueError, at its place in
// the text, when it is not well-formed.
struct XmlDeclaration {
  std::size_t end = 0;
  std::optional<std::string_view> encoding;
  std::size_t encodingAt = 0;
};
std::optional<XmlDeclaration> xmlDeclaration(std::string_view text);

// The document of `text` (valid UTF-8 of characters XML allows) as an XML
// reader is given it:
// - the XML declaration, comments and processing instructions taken out,
//   once checked as XML has them, and whitespace before the root element;
// - each CDATA section as the character data it holds ("<", "&" and ">"
//   written as references);
// - character references above U+FFFF as their character, since XML readers
//   differ on them;
// - line ends as XML reads them: one line feed each.
// Refused, with the place of the fault in `text`: text before the root
// element; a comment, processing instruction, CDATA section or tag that is
// not well-formed or does not end; an attribute given twice, and more than
// kMostAttributes of one element; a namespace (a name with a colon, an
// "xmlns" attribute); a document type declaration; a CDATA
// section outside the root element; an "&" that begins no reference, and a
// reference to a character XML does not allow; a document of nothing but
// these. None when the reader may be given `text` as it is.
std::optional<std::string> rewriteMarkup(std::string_view text);

// The offsets in `text` of bytes of its rewrite, given in rising order: of
// the first byte after what was taken out there, or of what a written
// reference or character stands for; the end of `text` for an offset beyond
// the rewrite. One pass over the text, as far as the last offset.
std::vector<std::size_t> offsetsBeforeRewrite(std::string_view text,
                                              std::vector<std::size_t> offsets);

}  // namespace xtal
