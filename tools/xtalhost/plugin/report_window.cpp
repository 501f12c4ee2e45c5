/*
 * Creates a hidden window whose procedure hands the plug-in's three report messages to the
 * ReportWindow stored in its user data. The plug-in first asks for a buffer, then sends a notice
 * with the text, which is printed to stderr, and then a second notice that needs no work.
 */
#include "xtalhost/plugin/report_window.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "hepxtal.h"
#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/system_error.h"

namespace xtalhost {
namespace {

constexpr wchar_t kClassName[] = L"XtalHostReportWindow";

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* target = reinterpret_cast<ReportWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const bool report = message == HEPXTAL_MSG_REPORT_BUFFER ||
                      message == HEPXTAL_MSG_REPORT_FIRST_NOTICE ||
                      message == HEPXTAL_MSG_REPORT_SECOND_NOTICE;
  if (target != nullptr && report) return target->receive(message, wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ReportWindow::ReportWindow() : buffer_(HEPXTAL_REPORT_BUFFER_UNITS, L'\0') {
  // The class is registered once per process, at the first window; later windows share it.
  static const ATOM windowClass = [] {
    WNDCLASSW description{};
    description.lpfnWndProc = procedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = kClassName;
    return RegisterClassW(&description);
  }();
  if (windowClass == 0) throw HostError("cannot register the report window: " + lastSystemError());
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) throw HostError("cannot create the report window: " + lastSystemError());
  // Messages sent during creation arrive before this pointer is set, so the procedure passes them
  // to DefWindowProcW. The object must keep its address from here on, which the deleted copy
  // operations ensure.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handle_ = reinterpret_cast<std::uint64_t>(window);
}

ReportWindow::~ReportWindow() { DestroyWindow(reinterpret_cast<HWND>(handle_)); }

// The plug-in sends the three messages synchronously, on the thread of its
// caller; the text is complete once the first notice arrives.
std::intptr_t ReportWindow::receive(unsigned message, std::uintptr_t wParam) {
  switch (message) {
    case HEPXTAL_MSG_REPORT_BUFFER:
      // A request for more units than the buffer holds is answered with 0, that is, no buffer.
      // Otherwise the buffer is cleared at its unchanged size, so nothing of an earlier report
      // remains.
      if (wParam > buffer_.size()) return 0;
      buffer_.assign(buffer_.size(), L'\0');
      return reinterpret_cast<std::intptr_t>(buffer_.data());
    case HEPXTAL_MSG_REPORT_FIRST_NOTICE: {
      const auto* text = reinterpret_cast<const wchar_t*>(wParam);
      const std::size_t length = wcsnlen(text, buffer_.size());
      // Flushing stdout first keeps the report after the output that came before it when both
      // streams go to one place.
      std::fflush(stdout);
      std::fprintf(stderr, "HepXtal report: %s\n",
                   xtal::controlsEscaped(xtal::utf8FromWide(std::wstring(text, length))).c_str());
      std::fflush(stderr);
      return 0;
    }
    default:
      return 0;  // the second notice: the buffer is this window's own and is reused
  }
}

}  // namespace xtalhost
