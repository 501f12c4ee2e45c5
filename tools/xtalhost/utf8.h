// This program's UTF-8 output (its conversions to and from Windows' UTF-16
// are the tools' own, text/utf.h).
#pragma once

#include <string>

namespace xtalhost {

// A UTF-8 text padded with spaces to `width` characters (not bytes).
std::string padded(const std::string& text, std::size_t width);

}  // namespace xtalhost
