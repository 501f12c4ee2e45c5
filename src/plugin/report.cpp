/*
 * Builds a numbered error text and hands it to the host window in three synchronous steps: ask for
 * a buffer, fill it, then send two notices carrying its address. The handle comes from the shared
 * state, so the whole exchange runs under the caller's PluginLock.
 */
#include "plugin/report.h"

#include <cstring>

#include "hepxtal/messages.h"
#include "platform/platform.h"
#include "plugin/plugin_state.h"

namespace hx::plugin {

std::u16string reportText(std::u16string_view detail, int number) {
  std::u16string text = u"0101;HepXtal.dll; ";
  text += detail;
  text += u", error = ";
  // Decimal digits and a minus sign are ASCII, so widening each char gives the right UTF-16 unit.
  for (char c : std::to_string(number)) text += static_cast<char16_t>(c);
  return text;
}

void ReportToHost(std::u16string_view text) {
  const platform::Handle window = shared().HostWnd;
  const std::intptr_t buffer =
      platform::sendToWindow(window, HEPXTAL_MSG_REPORT_BUFFER, HEPXTAL_REPORT_BUFFER_UNITS, 0);
  if (buffer == 0) return;
  auto* units = reinterpret_cast<std::byte*>(buffer);
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  // A view carries no terminator, so the NUL is written separately.
  const char16_t nul = 0;
  std::memcpy(units + text.size() * sizeof(char16_t), &nul, sizeof nul);
  const auto address = static_cast<std::uintptr_t>(buffer);
  platform::sendToWindow(window, HEPXTAL_MSG_REPORT_FIRST_NOTICE, address, 0);
  platform::sendToWindow(window, HEPXTAL_MSG_REPORT_SECOND_NOTICE, address, 0);
}

void reportMissingEntryPoint(std::u16string_view entryPoint, int number) {
  std::u16string detail(entryPoint);
  detail += u"=nil";
  ReportToHost(reportText(detail, number));
}

}  // namespace hx::plugin
