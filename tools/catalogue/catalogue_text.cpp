#include "catalogue_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace xtal {
namespace {

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

// How far an XML declaration may run before its end is looked for no more.
constexpr std::size_t kLongestDeclaration = 512;

[[noreturn]] void refuse(std::u16string reason, TextPosition at) {
  throw CatalogueError(std::move(reason), at);
}

std::u16string codePoint(std::uint32_t code) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string hex;
  for (int shift = 20; shift >= 0; shift -= 4) {
    if ((code >> shift) != 0 || shift < 16) hex.push_back(digits[(code >> shift) & 0xF]);
  }
  return u"U+" + hex;
}

std::u16string hexBytes(std::string_view bytes) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string hex;
  for (unsigned char byte : bytes) {
    if (!hex.empty()) hex.push_back(u' ');
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0xF]);
  }
  return hex;
}

// The characters XML allows in a document.
bool isXmlChar(std::uint32_t code) {
  if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
  if (code < 0xD800) return true;
  if (code < 0xE000) return false;
  if (code < 0x10000) return code != 0xFFFE && code != 0xFFFF;
  return code <= 0x10FFFF;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Line and column of byte `offset` of UTF-8 text that is valid before it.
// Line ends are line feeds, carriage returns, and the two as a pair.
TextPosition positionInUtf8(std::string_view text, std::size_t offset) {
  TextPosition at{1, 1};
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' || (byte == '\n' && (i == 0 || text[i - 1] != '\r'))) {
      ++at.line;
      at.column = 1;
    } else if (byte != '\n' && !isContinuation(byte)) {
      ++at.column;
    }
  }
  return at;
}

TextPosition positionInUtf16(std::u16string_view units, std::size_t index) {
  TextPosition at{1, 1};
  for (std::size_t i = 0; i < index && i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit == u'\r' || (unit == u'\n' && (i == 0 || units[i - 1] != u'\r'))) {
      ++at.line;
      at.column = 1;
    } else if (unit != u'\n' && !(unit >= 0xDC00 && unit <= 0xDFFF)) {
      ++at.column;
    }
  }
  return at;
}

const char16_t* faultText(Utf8Fault fault) {
  switch (fault) {
    case Utf8Fault::Overlong:
      return u"an overlong form";
    case Utf8Fault::Surrogate:
      return u"a surrogate";
    case Utf8Fault::BeyondUnicode:
      return u"beyond U+10FFFF";
    case Utf8Fault::StrayContinuation:
      return u"a continuation byte without its start";
    case Utf8Fault::UnusedByte:
      return u"a byte UTF-8 does not use";
    case Utf8Fault::CutShort:
    case Utf8Fault::None:
      break;
  }
  return u"cut short";
}

// One strictly decoded UTF-8 character at `at`, which is not ASCII. Refuses
// overlong forms, surrogates, sequences cut short and code points beyond
// U+10FFFF, at the character's position.
Utf8Character decodedAt(std::string_view text, std::size_t at) {
  const Utf8Character decoded = decodeUtf8(text, at);
  if (decoded.fault != Utf8Fault::None) {
    refuse(u"the bytes " + hexBytes(text.substr(at, decoded.length)) + u" are not valid UTF-8 (" +
               faultText(decoded.fault) + u")",
           positionInUtf8(text, at));
  }
  return decoded;
}

// UTF-16 of either byte order as UTF-8; refuses a lone surrogate and an odd
// number of bytes.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const std::u16string units =
      utf16Units(bytes, bigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
  if (const std::optional<std::size_t> lone = loneSurrogate(units)) {
    refuse(u"the unit " + hexBytes(bytes.substr(2 * *lone, 2)) +
               u" is not valid UTF-16 (a lone surrogate)",
           positionInUtf16(units, *lone));
  }
  if (bytes.size() % 2 != 0) {
    refuse(u"the file is not valid UTF-16 (an odd number of bytes)",
           positionInUtf16(units, units.size()));
  }
  return utf8FromUtf16(units);
}

bool isXmlSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

struct Reference {
  std::size_t length = 0;  // bytes, from "&#" to ";"
  std::uint32_t code = 0;  // saturated at 0x110000
};

// A character reference "&#digits;" or "&#xhex;" at `at`; none when the text
// there is not one (the XML reader judges it then).
std::optional<Reference> referenceAt(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  if (i > text.size() || text.compare(at, 2, "&#") != 0) return std::nullopt;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  Reference reference;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    reference.code = std::min<std::uint32_t>(reference.code * (hex ? 16 : 10) + digit, 0x110000);
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') return std::nullopt;
  reference.length = i + 1 - at;
  return reference;
}

// What the first pass over the UTF-8 text found.
struct Scan {
  bool hasDocument = false;   // something besides whitespace
  bool needsRewrite = false;  // a carriage return or a reference above U+FFFF
};

// What each byte asks of the scan: nothing (printable ASCII), to be seen as
// whitespace, or a closer look.
enum ByteKind : unsigned char { kPlain, kSpace, kSpecial };

const ByteKind* byteKinds() {
  static const struct Table {
    ByteKind kinds[256];
    Table() : kinds() {
      for (int byte = 0; byte < 256; ++byte) {
        const bool special = byte >= 0x80 || byte == '&' || byte == '\r' ||
                             (byte < 0x20 && byte != '\t' && byte != '\n');
        kinds[byte] = special                                       ? kSpecial
                      : byte == ' ' || byte == '\t' || byte == '\n' ? kSpace
                                                                    : kPlain;
      }
    }
  } table;
  return table.kinds;
}

// Checks every character and every character reference of UTF-8 text.
Scan scanUtf8(std::string_view text) {
  const ByteKind* kinds = byteKinds();
  Scan scan;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteKind kind = kinds[byte];
    if (kind != kSpecial) {
      if (kind == kPlain) scan.hasDocument = true;
      ++i;
      continue;
    }
    if (byte != '\r') scan.hasDocument = true;  // a line end is whitespace
    if (byte >= 0x80) {
      const Utf8Character decoded = decodedAt(text, i);
      if (!isXmlChar(decoded.code))
        refuse(u"the character " + codePoint(decoded.code) + u" is not allowed in XML",
               positionInUtf8(text, i));
      i += decoded.length;
      continue;
    }
    if (byte == '&') {
      if (const std::optional<Reference> reference = referenceAt(text, i)) {
        if (!isXmlChar(reference->code)) {
          refuse(reference->code > 0x10FFFF
                     ? std::u16string(u"a character reference beyond U+10FFFF")
                     : u"a character reference to " + codePoint(reference->code) +
                           u", which XML does not allow",
                 positionInUtf8(text, i));
        }
        if (reference->code > 0xFFFF) scan.needsRewrite = true;
      }
    } else if (byte == '\r') {
      scan.needsRewrite = true;
    } else {
      refuse(u"the character " + codePoint(byte) + u" is not allowed in XML",
             positionInUtf8(text, i));
    }
    ++i;
  }
  return scan;
}

bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The encoding an XML declaration at the start of the text names, and where
// the name stands; none without a declaration or without an encoding in it.
struct Declared {
  std::string_view name;
  std::size_t at;
};

std::optional<Declared> declaredEncoding(std::string_view text) {
  if (text.size() < 6 || text.compare(0, 5, "<?xml") != 0 || !isXmlSpace(text[5]))
    return std::nullopt;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos || end > kLongestDeclaration) return std::nullopt;
  const std::string_view declaration = text.substr(0, end);
  std::size_t i = declaration.find("encoding");
  if (i == std::string_view::npos) return std::nullopt;
  i += 8;
  while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return std::nullopt;
  ++i;
  while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
    return std::nullopt;
  const char quote = declaration[i++];
  const std::size_t close = declaration.find(quote, i);
  if (close == std::string_view::npos) return std::nullopt;
  return Declared{declaration.substr(i, close - i), i};
}

void checkDeclaration(std::string_view text, Encoding encoding) {
  const std::optional<Declared> declared = declaredEncoding(text);
  if (!declared) return;
  const std::string_view name = declared->name;
  const std::u16string written = excerpt(utf16FromUtf8(name));
  const bool utf8 = equalsIgnoringCase(name, "UTF-8");
  const bool utf16 =
      equalsIgnoringCase(name, "UTF-16") ||
      (encoding == Encoding::kUtf16LittleEndian && equalsIgnoringCase(name, "UTF-16LE")) ||
      (encoding == Encoding::kUtf16BigEndian && equalsIgnoringCase(name, "UTF-16BE"));
  const bool isUtf8 = encoding == Encoding::kUtf8;
  if ((isUtf8 && utf8) || (!isUtf8 && utf16)) return;
  const TextPosition at = positionInUtf8(text, declared->at);
  const bool otherUtf16 = equalsIgnoringCase(name, "UTF-16") ||
                          equalsIgnoringCase(name, "UTF-16LE") ||
                          equalsIgnoringCase(name, "UTF-16BE");
  if (isUtf8 && otherUtf16)
    refuse(u"the file declares encoding \"" + written +
               u"\" but is UTF-8: a UTF-16 file starts with its byte-order mark",
           at);
  if (!isUtf8 && utf8) refuse(u"the file declares encoding \"UTF-8\" but is UTF-16", at);
  refuse(u"encoding \"" + written + u"\" is not supported: a catalogue is UTF-8 or UTF-16", at);
}

// The text of a UTF-16 file is handed on as UTF-8: its declaration says so,
// padded with spaces inside the declaration so that no column moves.
void nameUtf8InDeclaration(std::string& text) {
  const std::optional<Declared> declared = declaredEncoding(text);
  if (!declared) return;
  const std::size_t at = declared->at;
  const std::size_t length = declared->name.size();
  std::string replacement = "UTF-8";
  replacement.push_back(text[at + length]);  // the closing quote
  replacement.append(length - 5, ' ');
  text.replace(at, length + 1, replacement);
}

}  // namespace

TextPosition CatalogueText::inFile(TextPosition inText) const {
  // A reader that stops at the line feed after the text stops at its end.
  const TextPosition end = positionInUtf8(utf8(), utf8().size());
  if (inText.line > end.line || (inText.line == end.line && inText.column > end.column))
    inText = end;
  TextPosition at = inText;
  for (const ColumnShift& shift : shifts_) {
    if (shift.line == inText.line && shift.column <= inText.column) at.column += shift.by;
  }
  return at;
}

CatalogueText checkCatalogueText(std::string_view bytes) {
  if (bytes.empty()) throw CatalogueError(u"the file is empty");
  Encoding encoding = Encoding::kUtf8;
  std::string_view body = bytes;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = Encoding::kUtf16LittleEndian;
    body.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = Encoding::kUtf16BigEndian;
    body.remove_prefix(2);
  } else if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) {
    encoding = Encoding::kUtf16LittleEndian;
  } else if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) {
    encoding = Encoding::kUtf16BigEndian;
  }

  CatalogueText text;
  std::string decoded;
  if (encoding == Encoding::kUtf8) {
    checkDeclaration(body, encoding);  // before the bytes: it may explain them
    text.original_ = body;
  } else {
    decoded = utf16ToUtf8(body, encoding == Encoding::kUtf16BigEndian);
    text.original_ = decoded;
  }
  // XML readers take a U+FEFF at the start for a byte-order mark; a second
  // one would be dropped as well.
  if (text.original_.substr(0, 3) == "\xEF\xBB\xBF")
    refuse(u"the file starts with a second byte-order mark", TextPosition{1, 1});
  const Scan scan = scanUtf8(text.original_);
  if (!scan.hasDocument) refuse(u"the file holds no document", TextPosition{1, 1});
  if (encoding != Encoding::kUtf8) {
    checkDeclaration(text.original_, encoding);
    nameUtf8InDeclaration(decoded);
  }

  if (!scan.needsRewrite) {
    if (!decoded.empty()) {
      text.storage_ = std::move(decoded);
      text.rewritten_ = true;
    }
    return text;
  }

  // Line ends as XML reads them (one line feed each), and references above
  // U+FFFF as their characters, which every XML reader then reads alike.
  const std::string_view source = text.original_;
  std::string out;
  out.reserve(source.size());
  TextPosition at{1, 1};
  for (std::size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '\r' || c == '\n') {
      out.push_back('\n');
      i += c == '\r' && i + 1 < source.size() && source[i + 1] == '\n' ? 2 : 1;
      ++at.line;
      at.column = 1;
      continue;
    }
    if (c == '&') {
      const std::optional<Reference> reference = referenceAt(source, i);
      if (reference && reference->code > 0xFFFF) {
        appendUtf8(out, reference->code);
        ++at.column;
        text.shifts_.push_back(
            {at.line, at.column, static_cast<std::uint32_t>(reference->length - 1)});
        i += reference->length;
        continue;
      }
    }
    out.push_back(c);
    if (!isContinuation(static_cast<unsigned char>(c))) ++at.column;
    ++i;
  }
  text.storage_ = std::move(out);
  text.rewritten_ = true;
  return text;
}

}  // namespace xtal
