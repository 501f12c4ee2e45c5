#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/bounds.h"
#include "files/file_error.h"
#include "files/file_lock.h"
#include "files/system_reason.h"

namespace xtal {

namespace {

// The lock file is still the one at its path: a holder removes it as it
// releases it, and a waiter that then takes the lock of the removed file
// must take the new one.
bool stillNamed(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& path, const LockWait& wait) : lockPath_(path + ".lock") {
  PolledWait waiting(wait.limit, wait.notice, wait.noticed);
  while (true) {
    fd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) throw FileError("lock", path, systemReason(errno));
    // Tried again while another holds it: flock() itself waits without a
    // bound.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const bool held = error == EWOULDBLOCK || error == EINTR;
      if (!held || !waiting.pause()) {
        close(fd_);
        fd_ = -1;
        throw FileError("lock", path, held ? heldFor(wait.limit) : systemReason(error));
      }
    }
    if (stillNamed(fd_, lockPath_)) {
      removal_ = std::make_unique<RemovedOnInterrupt>(lockPath_);
      return;
    }
    close(fd_);
  }
}

FileLock::~FileLock() {
  // Removed while it is held: whoever opened it meanwhile sees it gone.
  if (removal_->forget()) unlink(lockPath_.c_str());
  close(fd_);
}

}  // namespace xtal
