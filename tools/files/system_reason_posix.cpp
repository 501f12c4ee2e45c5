#include <cstring>

#include "files/system_reason.h"

namespace xtal {

// strerror's words leave no place for a name.
std::string systemReason(unsigned long code, std::string_view) {
  return std::strerror(static_cast<int>(code));
}

}  // namespace xtal
