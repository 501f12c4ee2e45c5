#include <cstring>

#include "system_reason.h"

namespace xtal {

std::string systemReason(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace xtal
