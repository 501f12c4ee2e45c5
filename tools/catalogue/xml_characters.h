// Characters as XML 1.0 (fifth edition) classes them, names compared
// whatever the case of their ASCII letters, and the UTF-8 of a
// catalogue's checked text read and written one code point at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xtal {

// The characters XML allows in a document.
bool isXmlChar(std::uint32_t code);
// The characters a name may start with, and those it may hold after that.
bool isNameStartChar(std::uint32_t code);
bool isNameChar(std::uint32_t code);
inline bool isXmlSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Whether `text` is `lower` but for the case of its ASCII letters.
bool equalsIgnoringCase(std::string_view text, std::string_view lower);

void appendUtf8(std::string& out, std::uint32_t code);

// The code point at `at` of valid UTF-8, and its length in bytes.
struct CodePoint {
  std::uint32_t code;
  std::size_t length;
};
CodePoint codePointAt(std::string_view text, std::size_t at);

// "U+0041", for messages.
std::u16string codePointName(std::uint32_t code);

}  // namespace xtal
