// UTF-8 paths as the UTF-16 that the wide Windows API takes (Windows only).
#pragma once

#include <string>

namespace xtal {

std::wstring widePath(const std::string& path);

}  // namespace xtal
