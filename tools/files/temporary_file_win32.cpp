#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_error.h"
#include "files/partial_name.h"
#include "files/system_reason.h"
#include "files/temporary_file.h"
#include "files/windows_path.h"
#include "text/utf.h"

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

// Eight hexadecimal digits.
constexpr std::size_t kSuffixLength = 8;

bool hasEnded(unsigned long pid) {
  if (pid == GetCurrentProcessId()) return false;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Why a file could not be made, in the C library's words where it has them
// (as POSIX says them): "No such file or directory" for a folder that is not
// there.
std::string creationFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    default:
      return systemReason(error);
  }
}

}  // namespace

void removeLeftTemporaries(const std::string& folder, const std::string& name) {
  const std::wstring pattern = widePath(folder + "\\" + name + ".partial-*");
  WIN32_FIND_DATAW found{};
  const HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::string entry = utf8FromWide(found.cFileName);
    const std::optional<unsigned long> owner = partialOwner(entry, name, kSuffixLength);
    // A live owner's guard shares no deletion: DeleteFileW fails on it.
    if (owner && hasEnded(*owner) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      DeleteFileW(widePath(folder + "\\" + entry).c_str());
    }
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
}

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name,
                             std::string shownAs)
    : shownAs_(std::move(shownAs)) {
  const std::string where = folder.empty() ? systemTemporaryFolder() : folder;
  removeLeftTemporaries(where, name);
  // The process's id in the name tells whose file it is.
  const std::string stem = where + "\\" + partialStem(name, GetCurrentProcessId());
  // Made new, and shared for deletion: an interruption's handler removes it
  // also while it is being written.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE &&
                             (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
       ++attempt) {
    path_ = stem + randomPart(attempt);
    file = CreateFileW(widePath(path_).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
  }
  if (file == INVALID_HANDLE_VALUE) throw FileError("write", shownAs_, creationFailure(error));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(widePath(path_).c_str());
    throw FileError("write", shownAs_, "cannot open the temporary file as a stream");
  }
  // A handle of its own keeps the file from others' deletion while it is
  // temporary, also once it is closed.
  const HANDLE guard =
      CreateFileW(widePath(path_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  guardHandle_ = guard == INVALID_HANDLE_VALUE ? nullptr : guard;
  removal_ = std::make_unique<RemovedOnInterrupt>(path_, guardHandle_);
  file_ = _fdopen(fd, "wb");
  if (file_ == nullptr) {
    _close(fd);
    dropGuard();
    DeleteFileW(widePath(path_).c_str());
    throw FileError("write", shownAs_, "cannot open the temporary file as a stream");
  }
}

TemporaryFile::~TemporaryFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (dropGuard() && !moved_) DeleteFileW(widePath(path_).c_str());
}

bool TemporaryFile::dropGuard() {
  if (!removal_->forget()) return false;  // the interruption's handler has it
  if (guardHandle_ != nullptr) CloseHandle(guardHandle_);
  guardHandle_ = nullptr;
  return true;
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

void TemporaryFile::moveOver(const std::string& target) {
  close();
  // The program is ending when the interruption's handler has the file.
  if (!dropGuard()) Sleep(INFINITE);
  // A rename, not ReplaceFileW: under Wine that moves the old file away
  // first, and for a moment there is none. A file that another program has
  // open (a reader, or a writer asking what it is) cannot be renamed over:
  // that is tried again for up to 2 s.
  const std::wstring from = widePath(path_), to = widePath(target);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100) {
      throw FileError("write", shownAs_, systemReason(error));
    }
    Sleep(20);
  }
  moved_ = true;
}

}  // namespace xtal
