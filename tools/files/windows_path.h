// UTF-8 paths as the UTF-16 that the wide Windows API takes, and back
// (Windows only).
#pragma once

#include <string>

namespace xtal {

std::wstring widePath(const std::string& path);
std::string narrowPath(const std::wstring& path);

}  // namespace xtal
