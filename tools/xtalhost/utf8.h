// Texts between Windows' UTF-16 and this program's UTF-8 input and output.
#pragma once

#include <string>

namespace xtalhost {

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// A UTF-8 text padded with spaces to `width` characters (not bytes).
std::string padded(const std::string& text, std::size_t width);

}  // namespace xtalhost
