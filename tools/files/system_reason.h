// The system's own words for an error code (errno on POSIX, GetLastError on
// Windows), without a trailing full stop: for the "why" of a FileError.
#pragma once

#include <string>

namespace xtal {

std::string systemReason(unsigned long code);

}  // namespace xtal
