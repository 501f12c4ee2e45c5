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

namespace xtal {

std::string narrowPath(const std::wstring& path) {
  if (path.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), bytes,
                      nullptr, nullptr);
  return out;
}

}  // namespace xtal
