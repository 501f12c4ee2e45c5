/*
 * Classes code points by comparing them with fixed ranges, and writes one out for messages.
 * Nothing is kept between calls; isNameChar widens the set of isNameStartChar, so a range added
 * there counts in both.
 */
#include "catalogue/xml_characters.h"

namespace xtal {

bool isXmlChar(std::uint32_t code) {
  if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
  if (code < 0xD800) return true;
  // Surrogates are halves of a UTF-16 pair, not characters.
  if (code < 0xE000) return false;
  if (code < 0x10000) return code != 0xFFFE && code != 0xFFFF;
  return code <= 0x10FFFF;
}

bool isNameStartChar(std::uint32_t code) {
  if (code < 0x80) {
    return code == ':' || code == '_' || (code >= 'A' && code <= 'Z') ||
           (code >= 'a' && code <= 'z');
  }
  // The gaps at 0xD7 and 0xF7 leave out the multiplication and division signs.
  return (code >= 0xC0 && code <= 0xD6) || (code >= 0xD8 && code <= 0xF6) ||
         (code >= 0xF8 && code <= 0x2FF) || (code >= 0x370 && code <= 0x37D) ||
         (code >= 0x37F && code <= 0x1FFF) || (code >= 0x200C && code <= 0x200D) ||
         (code >= 0x2070 && code <= 0x218F) || (code >= 0x2C00 && code <= 0x2FEF) ||
         (code >= 0x3001 && code <= 0xD7FF) || (code >= 0xF900 && code <= 0xFDCF) ||
         (code >= 0xFDF0 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0xEFFFF);
}

bool isNameChar(std::uint32_t code) {
  return isNameStartChar(code) || code == '-' || code == '.' || (code >= '0' && code <= '9') ||
         code == 0xB7 || (code >= 0x300 && code <= 0x36F) || (code >= 0x203F && code <= 0x2040);
}

// Only `text` is folded, so `lower` must hold no capital: one there would match nothing.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::u16string codePointName(std::uint32_t code) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string hex;
  for (int shift = 20; shift >= 0; shift -= 4) {
    // The last four digits are written even when zero, the two above them only once the code
    // reaches that far: 0x41 gives U+0041, 0x1F600 gives U+1F600. Testing the whole shifted code,
    // not the digit, keeps the inner zeros of 0x100000.
    if ((code >> shift) != 0 || shift < 16) hex.push_back(digits[(code >> shift) & 0xF]);
  }
  return u"U+" + hex;
}

}  // namespace xtal
