// Error reports to the host window: a numbered text handed over through the
// host's three report messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hx::plugin {

// "0101;HepXtal.dll; " + detail + ", error = " + number
std::u16string reportText(std::u16string_view detail, int number);

// Sends one report to HostWnd: asks for the host's buffer (1029), copies the
// text and its NUL into it, then sends the two notices (1028, 1030). When the
// host gives no buffer (no window bound, or an answer of 0), nothing is
// written and no notice is sent. Caller holds PluginLock.
void ReportToHost(std::u16string_view text);

// Reports a missing entry point of a host-loaded library: "<name>=nil".
void reportMissingEntryPoint(std::u16string_view entryPoint, int number);

}  // namespace hx::plugin
