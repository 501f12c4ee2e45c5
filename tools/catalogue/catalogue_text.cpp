#include "catalogue/catalogue_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/catalogue_markup.h"
#include "catalogue/text_places.h"
#include "catalogue/xml_characters.h"

namespace xtal {
namespace {

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

[[noreturn]] void refuse(std::u16string reason, TextPosition at) {
  throw CatalogueError(std::move(reason), at);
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

// Counts as positionInUtf8 does, but on UTF-16 units, for faults found while there is no complete
// UTF-8 text yet. A low surrogate adds no column, so a pair counts as one character.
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
           placeOf(text, at));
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

// What each byte asks of the scan: nothing (printable ASCII), to be seen as
// whitespace, or a closer look.
enum ByteKind : unsigned char { kPlain, kSpace, kSpecial };

const ByteKind* byteKinds() {
  static const struct Table {
    ByteKind kinds[256];
    Table() : kinds() {
      for (int byte = 0; byte < 256; ++byte) {
        const bool special =
            byte >= 0x80 || byte == '\r' || (byte < 0x20 && byte != '\t' && byte != '\n');
        kinds[byte] = special                                       ? kSpecial
                      : byte == ' ' || byte == '\t' || byte == '\n' ? kSpace
                                                                    : kPlain;
      }
    }
  } table;
  return table.kinds;
}

// Whether the eight bytes at i are all printable ASCII.
bool printableWordAt(std::string_view text, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + i, 8);
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t belowSpace = (word - 0x2020202020202020u) & ~word & kHigh;
  return ((word & kHigh) | belowSpace) == 0;
}

// The length of the character at i, a control character or one beyond
// ASCII; refused where XML allows no such character.
std::size_t checkedCharacterAt(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80)
    refuse(u"the character " + codePointName(byte) + u" is not allowed in XML", placeOf(text, i));
  const Utf8Character decoded = decodedAt(text, i);
  if (!isXmlChar(decoded.code))
    refuse(u"the character " + codePointName(decoded.code) + u" is not allowed in XML",
           placeOf(text, i));
  return decoded.length;
}

// Checks every character of UTF-8 text; answers whether it holds anything
// besides whitespace.
bool scanUtf8(std::string_view text) {
  const ByteKind* kinds = byteKinds();
  bool hasDocument = false;
  for (std::size_t i = 0; i < text.size();) {
    // Once there is a document, eight bytes of printable ASCII at a time.
    if (hasDocument && i + 8 <= text.size() && printableWordAt(text, i)) {
      i += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteKind kind = kinds[byte];
    // A line end is whitespace.
    if (kind != kSpecial || byte == '\r') {
      if (kind == kPlain) hasDocument = true;
      ++i;
      continue;
    }
    hasDocument = true;
    i += checkedCharacterAt(text, i);
  }
  return hasDocument;
}

// The encoding a declaration names must be the file's.
void checkDeclaredEncoding(std::string_view text, Encoding encoding) {
  const std::optional<XmlDeclaration> declaration = xmlDeclaration(text);
  if (!declaration || !declaration->encoding) return;
  const std::string_view name = *declaration->encoding;
  const std::u16string written = excerpt(utf16FromUtf8(name));
  const bool utf8 = equalsIgnoringCase(name, "utf-8");
  const bool utf16 =
      equalsIgnoringCase(name, "utf-16") ||
      (encoding == Encoding::kUtf16LittleEndian && equalsIgnoringCase(name, "utf-16le")) ||
      (encoding == Encoding::kUtf16BigEndian && equalsIgnoringCase(name, "utf-16be"));
  const bool isUtf8 = encoding == Encoding::kUtf8;
  if ((isUtf8 && utf8) || (!isUtf8 && utf16)) return;
  const TextPosition at = placeOf(text, declaration->encodingAt);
  const bool otherUtf16 = equalsIgnoringCase(name, "utf-16") ||
                          equalsIgnoringCase(name, "utf-16le") ||
                          equalsIgnoringCase(name, "utf-16be");
  if (isUtf8 && otherUtf16)
    refuse(u"the file declares encoding \"" + written +
               u"\" but is UTF-8: a UTF-16 file starts with its byte-order mark",
           at);
  if (!isUtf8 && utf8) refuse(u"the file declares encoding \"UTF-8\" but is UTF-16", at);
  refuse(u"encoding \"" + written + u"\" is not supported: a catalogue is UTF-8 or UTF-16", at);
}

}  // namespace

std::string_view CatalogueText::original() const {
  return utf16_ ? std::string_view(decoded_) : original_;
}

std::vector<TextPosition> CatalogueText::inFile(const std::vector<TextPosition>& inText) const {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < inText.size(); ++i) {
    if (inText[i].line != 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return inText[a].line != inText[b].line ? inText[a].line < inText[b].line
                                            : inText[a].column < inText[b].column;
  });
  std::vector<std::size_t> offsets;
  offsets.reserve(order.size());
  OffsetCounter offsetInText(utf8());
  for (const std::size_t i : order) offsets.push_back(offsetInText.at(inText[i]));
  if (rewritten_) offsets = offsetsBeforeRewrite(original(), std::move(offsets));
  std::vector<TextPosition> places = inText;
  PlaceCounter placeInFile(original());
  for (std::size_t k = 0; k < order.size(); ++k) places[order[k]] = placeInFile.at(offsets[k]);
  return places;
}

TextPosition CatalogueText::inFile(TextPosition inText) const {
  return inFile(std::vector<TextPosition>{inText}).front();
}

namespace {

// The encoding a file's first bytes say (a byte-order mark, or "<?" in
// UTF-16), and its bytes after any byte-order mark.
struct EncodedBody {
  Encoding encoding;
  std::string_view body;
};

EncodedBody encodingOf(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {Encoding::kUtf8, bytes.substr(3)};
  if (bytes.substr(0, 2) == "\xFF\xFE") return {Encoding::kUtf16LittleEndian, bytes.substr(2)};
  if (bytes.substr(0, 2) == "\xFE\xFF") return {Encoding::kUtf16BigEndian, bytes.substr(2)};
  if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4))
    return {Encoding::kUtf16LittleEndian, bytes};
  if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4))
    return {Encoding::kUtf16BigEndian, bytes};
  return {Encoding::kUtf8, bytes};
}

}  // namespace

CatalogueText checkCatalogueText(std::string_view bytes) {
  if (bytes.empty()) throw CatalogueError(u"the file is empty");
  const auto [encoding, body] = encodingOf(bytes);

  CatalogueText text;
  if (encoding == Encoding::kUtf8) {
    checkDeclaredEncoding(body, encoding);  // before the bytes: it may explain them
    text.original_ = body;
  } else {
    text.decoded_ = utf16ToUtf8(body, encoding == Encoding::kUtf16BigEndian);
    text.utf16_ = true;
  }
  const std::string_view original = text.original();
  // XML readers take a U+FEFF at the start for a byte-order mark; a second
  // one would be dropped as well.
  if (original.substr(0, 3) == "\xEF\xBB\xBF")
    refuse(u"the file starts with a second byte-order mark", TextPosition{1, 1});
  if (!scanUtf8(original)) refuse(u"the file holds no document", TextPosition{1, 1});
  if (encoding != Encoding::kUtf8) checkDeclaredEncoding(original, encoding);

  if (std::optional<std::string> rewritten = rewriteMarkup(original)) {
    text.storage_ = std::move(*rewritten);
    text.rewritten_ = true;
  }
  return text;
}

}  // namespace xtal
