/*
 * Splits the plug-in's ";"-terminated texts and holds the buffers it writes into.
 */
#include "xtalhost/plugin/plugin_text.h"

#include <algorithm>

namespace xtalhost {

std::vector<std::wstring> fields(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  // "a;;b;c" gives "a", "" and "b": empty fields are kept.
  for (std::size_t end; (end = text.find(L';', start)) != std::wstring::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

TextBuffer::TextBuffer(int capacity, const std::wstring& initial)
    : units_(static_cast<std::size_t>(capacity), L'\0') {
  // Leaves the last unit NUL, so the capacity must be at least 1.
  std::copy_n(initial.begin(), std::min(initial.size(), units_.size() - 1), units_.begin());
}

std::wstring TextBuffer::text() const {
  const auto end = std::find(units_.begin(), units_.end(), L'\0');
  return {units_.begin(), end};
}

}  // namespace xtalhost
