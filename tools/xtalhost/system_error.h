// Windows' own words for why a call failed.
#pragma once

#include <string>

namespace xtalhost {

// The text of the calling thread's last Windows error, with its number. The
// system's "%1" stands for `subject` (a file name, say) where it has one.
std::string lastSystemError(const std::wstring& subject = L"");

}  // namespace xtalhost
