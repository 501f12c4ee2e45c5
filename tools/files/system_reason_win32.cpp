#include <windows.h>

#include "files/system_reason.h"
#include "text/message_text.h"
#include "text/utf.h"

namespace xtal {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The text with each insert ("%1" to "%99") filled with `filler`. Inserts are
// filled by hand: FormatMessage would read as many arguments as the text
// names, and a system text may name more than one.
std::wstring filled(const std::wstring& text, const std::wstring& filler) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && isDigit(text[i + 1])) {
      out += filler;
      while (i + 1 < text.size() && isDigit(text[i + 1])) ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string systemReason(unsigned long code, std::string_view subject) {
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  const std::wstring text = length > 0 && words != nullptr ? std::wstring(words, length) : L"";
  if (words != nullptr) LocalFree(words);
  const std::wstring filler =
      subject.empty() ? L"the file" : wideFromUtf8("\"" + controlsEscaped(subject) + "\"");
  std::string message = utf8FromWide(filled(text, filler));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

}  // namespace xtal
