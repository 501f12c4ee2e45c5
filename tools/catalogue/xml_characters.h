// Characters as XML 1.0 (fifth edition) classes them, and names compared
// whatever the case of their ASCII letters.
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

// "U+0041", for messages.
std::u16string codePointName(std::uint32_t code);

}  // namespace xtal
