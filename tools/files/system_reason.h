// The system's own words for an error code (errno on POSIX, GetLastError on
// Windows), without a trailing full stop: for the "why" of a FileError, and
// of the programs' own messages.
#pragma once

#include <string>
#include <string_view>

namespace xtal {

// A place the system's words leave for a name ("%1" in Windows' texts) is
// filled with `subject` in double quotes, its control characters written out,
// or with "the file" when there is none. UTF-8.
std::string systemReason(unsigned long code, std::string_view subject = {});

}  // namespace xtal
