// Where catalogue files are and how catalg.dll reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalg/catalogue_cache.h"

namespace xtal {

// True for a plain file name that opens a file inside the catalogue folder and
// nowhere else: not empty, no path separator, drive or stream colon, no
// wildcard or control character, not "." or "..", no trailing dot or space
// (Windows would drop them and open another name), and no device name such as
// NUL, COM1 or COM¹.
bool isBareFileName(std::wstring_view name);

// The folder holding catalg.dll: the catalogue folder until the host sets one.
std::wstring libraryFolder();

// folder made absolute against the current directory; unchanged when it
// cannot be.
std::wstring absoluteFolder(const std::wstring& folder);

// Throws CatalogueError when folder is not an existing folder.
void requireFolder(const std::wstring& folder);

// folder and a bare file name joined.
std::wstring pathInFolder(const std::wstring& folder, std::wstring_view name);

// The size and times of the file at path, without opening it; none when there
// is no such file (or it cannot be asked).
std::optional<FileStamp> fileStamp(const std::wstring& path);

// The time now, in the unit of FileStamp's times.
std::uint64_t timeNow();

// The whole file at path, which must be a regular file of at most 16 MiB
// that lies in `folder` once every link on the way is followed. Throws
// CatalogueError with the system's reason.
std::string readCatalogueFile(const std::wstring& path, const std::wstring& folder);

}  // namespace xtal
