// A failure of this host's own: bad input or a library that cannot be used.
// main() prints its message and ends with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>

namespace xtalhost {

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace xtalhost
