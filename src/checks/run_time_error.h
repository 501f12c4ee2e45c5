// Failed run-time checks inside the core. They are thrown as RunTimeError,
// caught by the export frame once the lock and temporaries are released, and
// then raised to the caller through the platform layer.
#pragma once

#include "platform/platform.h"

namespace hx::checks {

struct RunTimeError {
  platform::Failure failure;
};

// An index outside a host array, a string list or a value array; a value that
// does not fit the field or argument it is narrowed to.
[[noreturn]] inline void rangeError() { throw RunTimeError{platform::Failure::Range}; }

// Counter or index arithmetic that does not fit its type.
[[noreturn]] inline void overflowError() { throw RunTimeError{platform::Failure::Overflow}; }

}  // namespace hx::checks
