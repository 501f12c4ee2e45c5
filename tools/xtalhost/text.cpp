/*
 * Turns UTF-16 text into UTF-8 for output, and splits or buffers wide text. System error messages
 * are fetched as UTF-16 and go through the same conversion. TextBuffer hands out raw storage, then
 * reads it back up to the first NUL.
 */
#include "text.h"

#include <windows.h>

#include <algorithm>

namespace xtalhost {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string lastSystemError() {
  // Read before another API call can overwrite the thread's error code.
  const DWORD code = GetLastError();
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : L"";
  if (message != nullptr) LocalFree(message);
  // Trims the ending so the number follows directly: "Access is denied.\r\n" becomes "Access is
  // denied (error 5)".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  return (text.empty() ? "" : utf8(text) + " ") + "(error " + std::to_string(code) + ")";
}

std::string padded(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  // Continuation bytes (10xxxxxx) add nothing, so a two-byte "é" counts once.
  for (char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::vector<std::wstring> fields(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  // Empty fields are kept: "a;;b" gives "a" and "".
  for (std::size_t end; (end = text.find(L';', start)) != std::wstring::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

TextBuffer::TextBuffer(int capacity, const std::wstring& initial)
    : units_(static_cast<std::size_t>(capacity), L'\0') {
  // Copies at most capacity - 1 units, which leaves a final NUL; capacity must be at least 1.
  std::copy_n(initial.begin(), std::min(initial.size(), units_.size() - 1), units_.begin());
}

std::wstring TextBuffer::text() const {
  const auto end = std::find(units_.begin(), units_.end(), L'\0');
  return {units_.begin(), end};
}

}  // namespace xtalhost
