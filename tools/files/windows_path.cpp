#include <windows.h>

#include "windows_path.h"

namespace xtal {

std::wstring widePath(const std::string& path) {
  if (path.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), units);
  return out;
}

}  // namespace xtal
