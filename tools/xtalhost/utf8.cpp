/*
 * Converts between UTF-16 and UTF-8 by asking Windows for the size first, then filling a string of
 * that size, and pads UTF-8 by character count.
 */
#include "utf8.h"

#include <windows.h>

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

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The explicit length keeps a terminator out of the count; with flags 0, invalid bytes become
  // U+FFFD instead of failing the call.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
  return out;
}

std::string padded(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  // Counts only bytes that start a character: "né" is three bytes but two characters.
  for (char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

}  // namespace xtalhost
