// An advisory lock that the writers of one file take around a
// read-modify-write (xtalfit's catalogue update), so that one's change is
// never lost under another's rename. It is held on a lock file beside the
// file, "NAME.lock", made when it is taken and removed when it is released;
// the system releases it when its process ends, however it ends. Paths are
// UTF-8.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "files/interrupt_removal.h"

namespace xtal {

struct LockWait {
  // The longest the lock is waited for.
  std::chrono::milliseconds limit = std::chrono::seconds(60);
  // After this much waiting, noticed() is called once (to tell the user).
  std::chrono::milliseconds notice = std::chrono::seconds(1);
  std::function<void()> noticed;
};

class FileLock {
 public:
  // Takes the lock of the file at path (path with its links followed),
  // waiting for another holder at most wait.limit. FileError ("cannot lock
  // PATH: why") when it cannot be taken in time or the lock file cannot be
  // made.
  explicit FileLock(const std::string& path, const LockWait& wait = {});
  ~FileLock();  // releases the lock and removes the lock file
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  const std::string& lockPath() const { return lockPath_; }

 private:
  // "another program has held its lock (PATH.lock) for 60 s".
  std::string heldFor(std::chrono::milliseconds limit) const;

  std::string lockPath_;
  void* handle_ = nullptr;  // Windows: the lock file's handle
  int fd_ = -1;             // POSIX: its descriptor
  // POSIX: the lock file is removed if the program is interrupted (on
  // Windows, as its last handle closes).
  std::unique_ptr<RemovedOnInterrupt> removal_;
};

}  // namespace xtal
