// Windows' own words for why a call failed, with its number.
#pragma once

#include <string>

namespace xtalhost {

// The calling thread's last Windows error: the system's words
// (files/system_reason.h, `subject` a UTF-8 name for their "%1") and
// "(error N)".
std::string lastSystemError(const std::string& subject = "");

}  // namespace xtalhost
