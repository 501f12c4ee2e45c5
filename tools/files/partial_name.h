// The names of temporary files, NAME.partial-PID-SUFFIX: made by
// temporary_file_*.cpp, and read back there to tell whose a file left
// behind is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace xtal {

// "NAME.partial-PID-".
std::string partialStem(const std::string& name, unsigned long pid);

// The PID of entry when it is NAME.partial-PID-SUFFIX with a SUFFIX of
// suffixLength letters and digits, as this system's files are named;
// nothing for any other name.
std::optional<unsigned long> partialOwner(const std::string& entry, const std::string& name,
                                          std::size_t suffixLength);

}  // namespace xtal
