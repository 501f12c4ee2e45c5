// Texts exchanged with the plug-in: UTF-16 buffers it writes into, and its
// ";"-terminated fields.
#pragma once

#include <string>
#include <vector>

namespace xtalhost {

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
