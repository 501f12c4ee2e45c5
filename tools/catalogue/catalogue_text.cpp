#include "catalogue_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "catalogue_markup.h"
#include "text_places.h"
#include "xml_characters.h"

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

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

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

struct Decoded {
  std::uint32_t code;
  std::size_t length;  // bytes
};

// One strictly decoded UTF-8 character at `at`, which is not ASCII. Refuses
// overlong forms, surrogates, sequences cut short and code points beyond
// U+10FFFF, at the character's position.
Decoded decodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  const char16_t* fault = nullptr;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0, fault = u"an overlong form";
    if (lead == 0xED) high = 0x9F, fault = u"a surrogate";
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90, fault = u"an overlong form";
    if (lead == 0xF4) high = 0x8F, fault = u"beyond U+10FFFF";
  } else {
    const char16_t* what = lead == 0xC0 || lead == 0xC1   ? u"an overlong form"
                           : lead >= 0xF5 && lead <= 0xF7 ? u"beyond U+10FFFF"
                           : isContinuation(static_cast<unsigned char>(lead))
                               ? u"a continuation byte without its start"
                               : u"a byte UTF-8 does not use";
    refuse(u"the bytes " + hexBytes(text.substr(at, 1)) + u" are not valid UTF-8 (" + what + u")",
           placeOf(text, at));
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    const bool inRange = i == 1 ? next >= low && next <= high : isContinuation(next);
    if (!inRange) {
      const bool cut = !isContinuation(static_cast<unsigned char>(next)) || at + i >= text.size();
      refuse(u"the bytes " + hexBytes(text.substr(at, std::min(i + 1, text.size() - at))) +
                 u" are not valid UTF-8 (" + (cut ? u"cut short" : fault) + u")",
             placeOf(text, at));
    }
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// UTF-16 of either byte order as UTF-8; refuses a lone surrogate and an odd
// number of bytes.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const std::size_t count = bytes.size() / 2;
  std::u16string units(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  std::string text;
  text.reserve(count + count / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (unit < 0xD800 || unit > 0xDFFF) {
      appendUtf8(text, unit);
      continue;
    }
    const bool paired =
        unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (!paired)
      refuse(u"the unit " + hexBytes(bytes.substr(2 * i, 2)) +
                 u" is not valid UTF-16 (a lone surrogate)",
             positionInUtf16(units, i));
    appendUtf8(text, 0x10000 + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
    ++i;
  }
  if (bytes.size() % 2 != 0)
    refuse(u"the file is not valid UTF-16 (an odd number of bytes)", positionInUtf16(units, count));
  return text;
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

// Checks every character of UTF-8 text; answers whether it holds anything
// besides whitespace.
bool scanUtf8(std::string_view text) {
  const ByteKind* kinds = byteKinds();
  bool hasDocument = false;
  for (std::size_t i = 0; i < text.size();) {
    // Once there is a document, eight bytes of printable ASCII at a time.
    if (hasDocument && i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      constexpr std::uint64_t kHigh = 0x8080808080808080u;
      const std::uint64_t belowSpace = (word - 0x2020202020202020u) & ~word & kHigh;
      if (((word & kHigh) | belowSpace) == 0) {
        i += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteKind kind = kinds[byte];
    if (kind != kSpecial) {
      if (kind == kPlain) hasDocument = true;
      ++i;
      continue;
    }
    if (byte == '\r') {  // a line end is whitespace
      ++i;
      continue;
    }
    hasDocument = true;
    if (byte < 0x80)
      refuse(u"the character " + codePointName(byte) + u" is not allowed in XML", placeOf(text, i));
    const Decoded decoded = decodeUtf8(text, i);
    if (!isXmlChar(decoded.code))
      refuse(u"the character " + codePointName(decoded.code) + u" is not allowed in XML",
             placeOf(text, i));
    i += decoded.length;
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

TextPosition CatalogueText::inFile(TextPosition inText) const {
  if (inText.line == 0) return inText;
  const std::size_t offset = offsetOf(utf8(), inText);
  if (!rewritten_) return placeOf(original(), offset);
  return placeOf(original(), offsetBeforeRewrite(original(), offset));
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

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code = lead & (0x7Fu >> length);
    bool valid = lead >= 0xC2 && lead <= 0xF4 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = isContinuation(next);
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace xtal
