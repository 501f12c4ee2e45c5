// Texts between the plug-in's UTF-16 and this program's UTF-8 output.
#pragma once

#include <string>
#include <vector>

namespace xtalhost {

std::string utf8(const std::wstring& text);

// The text of the calling thread's last Windows error, with its number.
std::string lastSystemError();

// A UTF-8 text padded with spaces to `width` characters (not bytes).
std::string padded(const std::string& text, std::size_t width);

// The ";"-terminated fields of a text; a tail without ";" is dropped.
std::vector<std::wstring> fields(const std::wstring& text);

// A UTF-16 buffer of `capacity` units for the plug-in to write into.
class TextBuffer {
 public:
  explicit TextBuffer(int capacity, const std::wstring& initial = L"");
  void* data() { return units_.data(); }
  int capacity() const { return static_cast<int>(units_.size()); }
  std::wstring text() const;  // up to the first NUL

 private:
  std::vector<wchar_t> units_;
};

}  // namespace xtalhost
