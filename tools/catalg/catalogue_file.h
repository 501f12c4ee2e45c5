// Where catalogue files are and how they are read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xtal {

// True for a plain file name that opens a file inside the catalogue folder and
// nowhere else: not empty, no path separator, drive or stream colon, no
// wildcard or control character, not "." or "..", no trailing dot or space
// (Windows would drop them and open another name), and no device name such as
// NUL or COM1.
bool isBareFileName(std::wstring_view name);

// The folder holding catalg.dll: the catalogue folder until the host sets one.
std::wstring libraryFolder();

// folder made absolute against the current directory; unchanged when it
// cannot be.
std::wstring absoluteFolder(const std::wstring& folder);

// Throws LoadError when folder is not an existing folder.
void requireFolder(const std::wstring& folder);

// folder and a bare file name joined.
std::wstring pathInFolder(const std::wstring& folder, std::wstring_view name);

// The whole file, which must be a regular file of at most 16 MiB. Throws
// LoadError with the system's reason.
std::vector<unsigned char> readCatalogueFile(const std::wstring& path);

}  // namespace xtal
