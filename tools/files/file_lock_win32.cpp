#include <windows.h>

#include "files/bounds.h"
#include "files/file_error.h"
#include "files/file_lock.h"
#include "files/system_reason.h"
#include "files/windows_path.h"

namespace xtal {

FileLock::FileLock(const std::string& path, const LockWait& wait) : lockPath_(path + ".lock") {
  // Every holder opens the lock file to be deleted when the last handle
  // closes; while that is pending it cannot be opened, which is waited out
  // as a lock held.
  const std::wstring lock = widePath(lockPath_);
  PolledWait waiting(wait.limit, wait.notice, wait.noticed);
  while (true) {
    const HANDLE file =
        CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      OVERLAPPED whole{};
      if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        handle_ = file;
        return;
      }
      error = GetLastError();
      CloseHandle(file);
    }
    // Access is denied to a lock file whose deletion is pending, and to one
    // that cannot be made at all: only the first one is there.
    const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED &&
                       GetFileAttributesW(lock.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!held || !waiting.pause()) {
      throw FileError("lock", path, held ? heldFor(wait.limit) : systemReason(error));
    }
  }
}

FileLock::~FileLock() {
  OVERLAPPED whole{};
  UnlockFileEx(handle_, 0, 1, 0, &whole);
  CloseHandle(handle_);
}

}  // namespace xtal
