// The window that receives the plug-in's error reports: a message-only window
// (it is never shown) that answers the buffer request with a buffer of its own
// and prints each report's text to stderr.
#pragma once

#include <cstdint>
#include <vector>

namespace xtalhost {

class ReportWindow {
 public:
  ReportWindow();
  ~ReportWindow();
  ReportWindow(const ReportWindow&) = delete;
  ReportWindow& operator=(const ReportWindow&) = delete;

  std::uint64_t handle() const { return handle_; }

  // Answers one of the three report messages.
  std::intptr_t receive(unsigned message, std::uintptr_t wParam);

 private:
  std::uint64_t handle_ = 0;
  std::vector<wchar_t> buffer_;
};

}  // namespace xtalhost
