#include "system_error.h"

#include <windows.h>

#include "text/message_text.h"
#include "text/utf.h"

namespace xtalhost {

std::string lastSystemError(const std::wstring& subject) {
  const DWORD code = GetLastError();
  // Inserts are filled by hand: FormatMessage would read as many arguments as
  // the text names, and a system text may name more than one.
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : L"";
  if (message != nullptr) LocalFree(message);
  std::wstring filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
      filled += subject.empty()
                    ? L"the file"
                    : L"\"" +
                          xtal::wideFromUtf8(xtal::controlsEscaped(xtal::utf8FromWide(subject))) +
                          L"\"";
      while (i + 1 < text.size() && text[i + 1] >= L'0' && text[i + 1] <= L'9') ++i;
    } else {
      filled += text[i];
    }
  }
  while (!filled.empty() && (filled.back() == L'\n' || filled.back() == L'\r' ||
                             filled.back() == L'.' || filled.back() == L' ')) {
    filled.pop_back();
  }
  return (filled.empty() ? "" : xtal::utf8FromWide(filled) + " ") + "(error " +
         std::to_string(code) + ")";
}

}  // namespace xtalhost
