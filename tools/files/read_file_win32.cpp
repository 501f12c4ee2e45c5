#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_error.h"
#include "read_file.h"
#include "windows_path.h"

namespace xtal {

std::string readWholeFile(const std::string& path, std::size_t limit) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError("cannot read " + path + ": not a file");
  }
  std::FILE* file = _wfopen(widePath(path).c_str(), L"rb");
  if (file == nullptr) throw FileError("read", path, std::strerror(errno));
  std::string bytes;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);
    if (bytes.size() > limit) {
      std::fclose(file);
      throw FileError("cannot read " + path + ": larger than " + std::to_string(limit >> 20) +
                      " MiB");
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw FileError("cannot read " + path + ": read error");
  return bytes;
}

}  // namespace xtal
