/*
 * Turns the thread's last error into text; call it before anything else can overwrite that error.
 */
#include "xtalhost/plugin/system_error.h"

#include <windows.h>

#include "files/system_reason.h"

namespace xtalhost {

std::string lastSystemError(const std::string& subject) {
  const DWORD code = GetLastError();
  return xtal::systemReason(code, subject) + " (error " + std::to_string(code) + ")";
}

}  // namespace xtalhost
