// Catalogue files that once hung, ended or fooled the catalogue library, and
// their neighbours: text that is not valid in its encoding, characters XML
// does not allow, documents cut short where the XML reader stumbles. Each row
// says what a load must answer: the first entry's name, or the parts of the
// load error (its line and column among them). Read by the loader's tests on
// both targets and by catalg's tests under Wine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace xtaltest {

struct HostileCatalogue {
  const char* what;
  std::string bytes;
  std::optional<std::u16string> firstName;  // loads, and this is entry 1's name
  std::vector<std::u16string> reason;       // refused: parts of the load error
};

// UTF-16 text as the bytes of a file, with its byte-order mark.
inline std::string utf16le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

inline std::string utf16be(const std::u16string& text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// One field, one entry named `name` (raw bytes, placed as they are).
inline std::string oneEntry(const std::string& name) {
  return "<catalogue>\n<field name=\"R1\"/>\n<entry name=\"" + name +
         "\"><R1>8</R1></entry>\n"
         "</catalogue>\n";
}

// One entry with `attributes` attributes: its name, then a1, a2, ...
inline std::string attributed(std::size_t attributes) {
  std::string xml = "<catalogue>\n<field name=\"R1\"/>\n<entry name=\"e\"";
  for (std::size_t i = 1; i < attributes; ++i) xml += " a" + std::to_string(i) + "=\"\"";
  return xml + "/>\n</catalogue>\n";
}

// A catalogue declaring `fields` fields F0, F1, ..., one a line.
inline std::string declaring(std::size_t fields) {
  std::string xml = "<catalogue>\n";
  for (std::size_t i = 0; i < fields; ++i) xml += "<field name=\"F" + std::to_string(i) + "\"/>\n";
  return xml + "</catalogue>\n";
}

inline std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// `text` between `open` and `close`, in a catalogue before its one entry.
inline std::string before(const std::string& open, const std::string& text,
                          const std::string& close) {
  return "<catalogue>\n" + open + text + close + "\n" +
         oneEntry("e").substr(std::string("<catalogue>\n").size());
}

inline std::vector<HostileCatalogue> hostileCatalogues() {
  using namespace std::string_literals;
  const std::string kib300(300 * 1024, 'c');
  const std::u16string utf16Catalogue =
      u"<catalogue>\n<field name=\"R1\"/>\n<entry name=\"Quarz \u00B5\"><R1>8</R1></entry>\n"
      u"</catalogue>\n";
  return {
      // U+0000 anywhere: Wine's XmlLite once answered the same node for ever.
      {"U+0000 in whitespace",
       "<catalogue>\n<field name=\"R1\"/>\n\0<entry name=\"e\"/></catalogue>"s,
       {},
       {u"line 3, column 1", u"U+0000"}},
      {"U+0000 in a comment",
       "<catalogue>\n  <!-- a\0b -->\n</catalogue>\n"s,
       {},
       {u"line 2, column 9"}},
      {"U+0000 in a value",
       "<catalogue><field name=\"R1\"/>\n<entry name=\"e\"><R1>8\0</R1></entry></catalogue>"s,
       {},
       {u"line 2, column 22", u"U+0000"}},
      {"U+0000 in UTF-16 whitespace",
       utf16le(u"<catalogue>\n<field name=\"R1\"/>\n"s + u'\0' +
               u"<entry name=\"e\"/></catalogue>"),
       {},
       {u"line 3, column 1", u"U+0000"}},
      {"U+0000 after the root", "<catalogue/>\0"s, {}, {u"line 1, column 13", u"U+0000"}},
      // Documents Wine's XmlLite ended the process on, or looped on.
      {"byte-order mark alone", "\xEF\xBB\xBF", {}, {u"line 1, column 1", u"no document"}},
      {"byte-order mark and <", "\xEF\xBB\xBF<", {}, {u"line 1, column 1:", u"ends inside a tag"}},
      {"XML declaration alone", "<?xml version=\"1.0\"?>", {}, {u"no <catalogue> element"}},
      {"XML declaration cut short", "<?xml", {}, {u"line 1"}},
      {"UTF-16 byte-order mark alone", "\xFF\xFE", {}, {u"no document"}},
      {"whitespace alone", " \n\t", {}, {u"no document"}},
      {"two byte-order marks",
       "\xFF\xFE" + utf16le(u"<catalogue/>"),
       {},
       {u"second byte-order mark"}},
      {"U+FEFF before the root, once a comment is taken out",
       "<!-- c -->\xEF\xBB\xBF<catalogue/>",
       {},
       {u"line 1, column 11:", u"text outside <catalogue>"}},
      {"two UTF-8 byte-order marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF<catalogue/>",
       {},
       {u"second byte-order mark"}},
      {"cut after the root's start tag", "<catalogue>", {}, {u"ends inside"}},
      {"cut inside a CDATA value",
       "<catalogue><field name=\"R1\"/><entry name=\"e\"><R1><![CDATA[8",
       {},
       {u"line 1"}},
      {"cut after an entry's start tag",
       "<catalogue>\n<field name=\"R1\"/>\n<entry name=\"e\">",
       {},
       {u"ends inside"}},
      // Bytes that are not valid text of their encoding.
      {"overlong UTF-8", oneEntry("a\xC0\xAF"), {}, {u"line 3, column 15", u"not valid UTF-8"}},
      {"overlong UTF-8 of three bytes", oneEntry("\xE0\x80\xAF"), {}, {u"not valid UTF-8"}},
      {"UTF-8 of a surrogate", oneEntry("\xED\xA0\x80"), {}, {u"line 3", u"not valid UTF-8"}},
      {"UTF-8 cut short inside a name", oneEntry("ab\xE2\x82"), {}, {u"line 3, column 16"}},
      {"UTF-8 cut short at the end", "<catalogue/>\xE2\x82", {}, {u"not valid UTF-8"}},
      {"UTF-8 beyond U+10FFFF", oneEntry("\xF4\x90\x80\x80"), {}, {u"not valid UTF-8"}},
      {"a byte that UTF-8 never uses", oneEntry("\xFF"), {}, {u"not valid UTF-8"}},
      {"a continuation byte alone", oneEntry("\x80"), {}, {u"not valid UTF-8"}},
      {"lone UTF-16 surrogate",
       utf16le(u"<catalogue>\n<field name=\"R1\"/>\n<entry name=\"a\xD800\"/></catalogue>"),
       {},
       {u"line 3, column 15", u"not valid UTF-16"}},
      {"UTF-16 of an odd length", utf16le(u"<catalogue/>") + "\n", {}, {u"not valid UTF-16"}},
      {"UTF-8 under a UTF-16 declaration",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + oneEntry("\xC2\xB5"),
       {},
       {u"line 1", u"UTF-16"}},
      {"an encoding that is neither UTF-8 nor UTF-16",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + oneEntry("\xB5"),
       {},
       {u"line 1", u"ISO-8859-1"}},
      {"a control character", oneEntry("a\x01"), {}, {u"line 3, column 15", u"U+0001"}},
      {"U+FFFE", oneEntry("\xEF\xBF\xBE"), {}, {u"U+FFFE"}},
      {"a reference to a surrogate", oneEntry("&#xD800;"), {}, {u"line 3", u"U+D800"}},
      {"a reference beyond U+10FFFF", oneEntry("&#x11F600;"), {}, {u"line 3"}},
      {"a reference to U+0000", oneEntry("&#0;"), {}, {u"line 3"}},
      // Comments, processing instructions and declarations that Wine's
      // XmlLite crashed on (a comment of 256 KiB or more) or refused.
      {"a comment of 300 KiB", before("<!--", kib300, "-->"), u"e", {}},
      {"a processing instruction of 300 KiB", before("<?note ", kib300, "?>"), u"e", {}},
      {"an XML declaration of 300 KiB",
       "<?xml version=\"1.0\"" + std::string(300 * 1024, ' ') + "?>" + oneEntry("e"),
       u"e",
       {}},
      {"whitespace before the root element", "\n  " + oneEntry("e"), u"e", {}},
      {"2 400 empty comments in a row", before("", repeated("<!---->", 2400), ""), u"e", {}},
      {"a comment of 300 KiB that does not end",
       "<catalogue>\n<!--" + kib300,
       {},
       {u"line 2, column 1:", u"comment"}},
      {"a processing instruction of 300 KiB that does not end",
       "<catalogue>\n<?note " + kib300,
       {},
       {u"line 2, column 1:", u"processing instruction"}},
      {"a CDATA section of 300 KiB that does not end",
       "<catalogue>\n<field name=\"R1\"/><entry name=\"e\"><R1><![CDATA[" + kib300,
       {},
       {u"line 2, column 39:", u"CDATA section"}},
      // Namespaces, which both XML readers took: a name of the format in one
      // read as the name itself.
      {"an entry in a namespace",
       "<catalogue>\n<field name=\"R1\"/>\n<x:entry xmlns:x=\"urn:x\" name=\"e\"/></catalogue>",
       {},
       {u"line 3, column 2:", u"a catalogue uses no namespaces: \"x:entry\""}},
      {"the root in a namespace",
       "<y:catalogue xmlns:y=\"urn:y\"><field name=\"R1\"/><entry name=\"e\"/></y:catalogue>",
       {},
       {u"line 1, column 2:", u"a catalogue uses no namespaces: \"y:catalogue\""}},
      {"a default namespace",
       "<catalogue xmlns=\"urn:z\">\n<field name=\"R1\"/><entry name=\"e\"/></catalogue>",
       {},
       {u"line 1, column 12:", u"a catalogue uses no namespaces: \"xmlns\""}},
      {"an empty default namespace",
       "<catalogue>\n<field name=\"R1\"/><entry xmlns=\"\" name=\"e\"/></catalogue>",
       {},
       {u"line 2, column 26:", u"\"xmlns\""}},
      {"an attribute in a namespace",
       "<catalogue>\n<field name=\"R1\"/><entry name=\"e\" xml:lang=\"en\"/></catalogue>",
       {},
       {u"line 2, column 35:", u"\"xml:lang\""}},
      {"a value element in a namespace",
       "<catalogue xmlns:v=\"urn:v\">\n<field name=\"R1\"/><entry name=\"e\"><v:R1>8</v:R1></entry>"
       "</catalogue>",
       {},
       {u"line 1, column 12:", u"\"xmlns:v\""}},
      // Attributes beyond the limit: libxml2 compares each with every one
      // before it (10^5 of them took 6 s).
      {"16 attributes", attributed(16), u"e", {}},
      {"17 attributes",
       attributed(17),
       {},
       {u"line 3, column 113:", u"<entry> has more than 16 attributes"}},
      {"100 000 attributes",
       attributed(100000),
       {},
       {u"line 3, column 113:", u"<entry> has more than 16 attributes"}},
      // Field declarations beyond the limit, once looked up one by one.
      {"257 fields", declaring(257), {}, {u"line 258", u"more than 256 fields"}},
      {"50 000 fields", declaring(50000), {}, {u"line 258", u"more than 256 fields"}},
      // Text that must load, and load right.
      {"UTF-16 big-endian with its byte-order mark", utf16be(utf16Catalogue), u"Quarz \u00B5", {}},
      {"UTF-16 little-endian with its byte-order mark",
       utf16le(utf16Catalogue),
       u"Quarz \u00B5",
       {}},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + oneEntry("\xC2\xB5"), u"\u00B5", {}},
      {"UTF-8 under a UTF-8 declaration",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + oneEntry("\xC2\xB5"),
       u"\u00B5",
       {}},
      {"the last code point, U+10FFFF", oneEntry("\xF4\x8F\xBF\xBF"), u"\U0010FFFF", {}},
      {"a reference to the last code point", oneEntry("&#x10FFFF;"), u"\U0010FFFF", {}},
      {"a reference beyond the first plane",
       oneEntry("a&#x1F600;b&#128512;"),
       u"a\U0001F600b\U0001F600",
       {}},
      {"U+FFFD itself", oneEntry("\xEF\xBF\xBD"), u"\uFFFD", {}},
  };
}

// Catalogues of many entries with comments, processing instructions or CDATA
// sections among them, in sizes that put them across the XML reader's buffer
// boundaries: Wine's XmlLite refused some of them, dropped an entry of others
// and misread values. Each must load whole.
struct BoundaryCatalogue {
  std::string what;  // the kind and the number of entries
  std::string bytes;
  std::size_t entries;
  double lastValue;  // R1 of the last entry, which is named "e" and its number from 0
};

inline std::vector<BoundaryCatalogue> boundaryCatalogues() {
  using Entry = std::string (*)(const std::string& number, const std::string& pad);
  static const struct {
    const char* what;
    Entry entry;
    double lastDigit;  // -1: R1 is the entry's number, else the digit written after it
  } kinds[] = {
      {"a one-line comment before each entry",
       [](const std::string& n, const std::string& pad) {
         return "<!-- entry " + n + ":" + pad + "a comment of one line -->\n<entry name=\"e" + n +
                "\"><R1>" + n + "</R1></entry>\n";
       },
       -1},
      {"a processing instruction before each entry",
       [](const std::string& n, const std::string& pad) {
         return "<?note entry " + n + pad + "?>\n<entry name=\"e" + n + "\"><R1>" + n +
                "</R1></entry>\n";
       },
       -1},
      {"each value a CDATA section",
       [](const std::string& n, const std::string& pad) {
         return "<entry name=\"e" + n + "\"><R1><![CDATA[" + n + "]]></R1>" + pad + "</entry>\n";
       },
       -1},
      {"each value split by a comment",
       [](const std::string& n, const std::string& pad) {
         return "<entry name=\"e" + n + "\"><R1>" + n + "<!--" + pad + "-->5</R1></entry>\n";
       },
       5},
      {"empty comments and instructions between the entries",
       [](const std::string& n, const std::string& pad) {
         return repeated("<!----><?n?>", pad.size() % 4) + "<entry name=\"e" + n + "\"><R1>" + n +
                "</R1></entry>";
       },
       -1},
  };
  std::vector<BoundaryCatalogue> rows;
  for (const auto& kind : kinds) {
    for (std::size_t entries = 300; entries <= 3000; entries += 90) {
      std::string bytes = "<catalogue>\n<field name=\"R1\"/>\n";
      for (std::size_t i = 0; i < entries; ++i)
        bytes += kind.entry(std::to_string(i), std::string(i * 7 % 53, ' '));
      bytes += "</catalogue>\n";
      const double last = static_cast<double>(entries - 1);
      rows.push_back({std::string(kind.what) + ", " + std::to_string(entries) + " entries",
                      std::move(bytes), entries,
                      kind.lastDigit < 0 ? last : 10 * last + kind.lastDigit});
    }
  }
  return rows;
}

}  // namespace xtaltest
