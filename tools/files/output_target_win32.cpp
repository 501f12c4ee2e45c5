/*
 * Sorts an output path into a file to replace or a stream to write, or refuses it with FileError.
 * Names of pipes are recognized by their text alone; anything else is opened without access rights
 * and asked for its type and attributes. For a disk file the path is then resolved through its
 * links, and a trial open for writing shows whether this user may write it.
 */
#include <windows.h>

#include "files/file_error.h"
#include "files/output_target.h"
#include "files/system_reason.h"
#include "files/windows_path.h"
#include "text/utf.h"

namespace xtal {

namespace {

struct Handle {
  HANDLE handle;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Access 0 asks about the file without reading or writing it, and full sharing keeps out of the
// way of other programs. CreateFileW opens a folder only with the backup flag, which lets
// outputTarget tell a folder by its attributes.
HANDLE openToAsk(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The path of an open file with every link followed, in the drive letter
// form where it has one ("C:\a\b", "\\server\share\b"); empty when the
// system cannot tell.
std::string finalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(
        file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      // "\\?\UNC\server\share\b" becomes "\\server\share\b", and "\\?\C:\a\b" becomes "C:\a\b". A
      // drive path of MAX_PATH or more keeps its prefix, which lifts the system's length limit.
      if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        path = L"\\\\" + path.substr(8);
      } else if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() < MAX_PATH) {
        path.erase(0, 4);
      }
      return utf8FromWide(path);
    }
    // When the buffer is too small, the length returned is the size needed, so a second attempt
    // normally fits.
    path.resize(length + 1);
  }
  return {};
}

bool isNamedPipe(const std::string& path) {
  if (path.size() < 9) return false;
  std::string prefix = path.substr(0, 9);
  for (char& c : prefix) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return prefix == "\\\\.\\pipe\\";
}

}  // namespace

OutputTarget outputTarget(const std::string& path) {
  OutputTarget target;
  // A named pipe is not opened to be asked: the open would take the
  // instance its writer is to use.
  if (isNamedPipe(path)) {
    target.kind = OutputTarget::Kind::Stream;
    target.pipe = true;
    target.path = path;
    return target;
  }
  const std::wstring wide = widePath(path);
  const Handle file{openToAsk(wide, 0)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      throw FileError("write", path, systemReason(error));
    }
    // Nothing there, unless a link that leads nowhere, which a rename would
    // replace.
    const Handle link{openToAsk(wide, FILE_FLAG_OPEN_REPARSE_POINT)};
    // The first open followed links and found nothing; this one opens the link itself, so its
    // success means a link whose target is missing.
    if (link.handle != INVALID_HANDLE_VALUE) {
      throw FileError("write", path, "a link to a file that is not there");
    }
    target.path = path;
    return target;
  }
  switch (GetFileType(file.handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
      target.kind = OutputTarget::Kind::Stream;
      target.pipe = GetFileType(file.handle) == FILE_TYPE_PIPE;
      target.path = path;
      return target;
    default:
      throw FileError("write", path, "not a file");
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.handle, &information)) {
    throw FileError("write", path, systemReason(GetLastError()));
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError("write", path, "a folder, not a file");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw FileError("write", path, "it is read-only");
  }
  // The resolved path makes commit() replace the file a link leads to and leave the link in place.
  target.path = finalPath(file.handle);
  if (target.path.empty()) target.path = path;
  target.exists = true;
  // OPEN_EXISTING leaves the content untouched. Only a denied access refuses the target here;
  // another failure, such as a sharing violation, lets it through.
  const Handle writable{CreateFileW(widePath(target.path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr)};
  if (writable.handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    throw FileError("write", path, systemReason(ERROR_ACCESS_DENIED) + ": you may not write it");
  }
  return target;
}

}  // namespace xtal
