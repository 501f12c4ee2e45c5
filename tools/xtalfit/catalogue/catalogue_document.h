// A catalogue document edited as text, so that everything else in it (its
// comments, layout and other entries) stays byte for byte as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtalfit {

// An <entry> element of the document: its name attribute (entities decoded)
// and its bytes [begin, end), which take in the indentation before it and the
// line end after it where the element has a line to itself.
struct EntryText {
  std::string name;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The document's structure as far as an edit needs it; empty when the text
// cannot be scanned (a comment, CDATA section, processing instruction or tag
// that does not end, or no </catalogue> end tag). Comments, CDATA sections
// and processing instructions are skipped.
struct CatalogueDocument {
  std::vector<EntryText> entries;
  std::size_t closingTag = 0;  // where a new entry goes: the line of </catalogue>
  std::string lineEnd = "\n";  // "\r\n" when the document's first line ends so
};
std::optional<CatalogueDocument> scanCatalogueDocument(std::string_view xml);

// One value of the new entry: the field's declared name and the number.
struct EntryValue {
  std::string field;
  double value;
};

// The <entry> element as the sample catalogue lays it out, with name and
// source escaped for an attribute and the values in the order given, each
// written as entryNumber writes it, ending with lineEnd.
std::string entryElement(const std::string& name, const std::string& source,
                         const std::vector<EntryValue>& values, const std::string& lineEnd);

// A value as the entry writes it: ten significant digits, which keep fs,
// 1 / (2 pi sqrt(L1 C1)), to 1e-10 of itself without claiming more of every
// figure. entryValue is the number that text reads back as.
std::string entryNumber(double value);
double entryValue(double value);

// text escaped for a double-quoted XML attribute: & < > " and the line ends
// and tabs (which an attribute would otherwise turn into spaces).
std::string attributeText(std::string_view text);

}  // namespace xtalfit
