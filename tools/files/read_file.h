// Files read whole by the host-side tools. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace xtal {

// The whole file at path, refused when larger than limit bytes. FileError
// ("cannot read PATH: why") when it cannot be read.
std::string readWholeFile(const std::string& path, std::size_t limit);

}  // namespace xtal
