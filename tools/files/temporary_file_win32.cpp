#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_error.h"
#include "system_reason.h"
#include "temporary_file.h"
#include "text/utf.h"
#include "windows_path.h"

namespace xtal {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1)
                                                      : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string systemTemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return ".";
  std::wstring path(folder, length);
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return utf8FromWide(path);
}

// Eight hexadecimal digits that differ from run to run of one process id.
std::string randomPart(unsigned attempt) {
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  unsigned long long mixed = static_cast<unsigned long long>(ticks.QuadPart) ^
                             (static_cast<unsigned long long>(GetTickCount64()) << 20) ^
                             (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull);
  mixed ^= mixed >> 29;
  mixed *= 0xBF58476D1CE4E5B9ull;
  mixed ^= mixed >> 32;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(mixed));
  return text;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name,
                             std::string shownAs)
    : shownAs_(std::move(shownAs)) {
  // The process's id in the name tells whose file it is.
  const std::string stem = (folder.empty() ? systemTemporaryFolder() : folder) + "\\" + name +
                           ".partial-" + std::to_string(GetCurrentProcessId()) + "-";
  // Made new ("x"), shared for reading and writing but not for deletion.
  int fd = -1;
  errno_t error = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && fd < 0 && error == EEXIST; ++attempt) {
    path_ = stem + randomPart(attempt);
    error = _wsopen_s(&fd, widePath(path_).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
  }
  if (fd < 0) throw FileError("write", shownAs_, std::strerror(error));
  file_ = _fdopen(fd, "wb");
  if (file_ == nullptr) {
    _close(fd);
    DeleteFileW(widePath(path_).c_str());
    throw FileError("write", shownAs_, "cannot open the temporary file as a stream");
  }
}

TemporaryFile::~TemporaryFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!moved_) DeleteFileW(widePath(path_).c_str());
}

void TemporaryFile::close() {
  if (file_ == nullptr) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && FlushFileBuffers(handle);
  const std::string why = flushed ? "" : systemReason(GetLastError());
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError("write", shownAs_, flushed ? "close failed" : why);
}

void TemporaryFile::moveOver(const std::string& target, bool keepTargetsRules) {
  close();
  // Both paths are whole when the target exists (its final path), as
  // ReplaceFileW wants them under Wine.
  const std::wstring from = widePath(path_), to = widePath(target);
  // ReplaceFileW gives the new file the access rules, attributes and
  // creation time of the one it replaces. When it has removed that one but
  // could not rename, the name is free for the rename below.
  if (keepTargetsRules) {
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
      moved_ = true;
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      throw FileError("write", shownAs_, systemReason(error));
    }
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw FileError("write", shownAs_, systemReason(GetLastError()));
  }
  moved_ = true;
}

}  // namespace xtal
