// What a path names, asked without opening it for reading or writing.
// Paths are UTF-8.
#pragma once

#include <string>

namespace xtal {

// True when path names an existing folder.
bool isFolder(const std::string& path);

// The same file for both paths (after links and case), false when either
// does not exist.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace xtal
