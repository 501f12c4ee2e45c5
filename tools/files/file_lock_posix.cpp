#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "bounds.h"
#include "file_error.h"
#include "file_lock.h"
#include "system_reason.h"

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
  const auto start = std::chrono::steady_clock::now();
  bool noticed = false;
  while (true) {
    fd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) throw FileError("lock", path, systemReason(errno));
    // Tried again every 20 ms while another holds it: flock() itself waits
    // without a bound.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const auto waited = std::chrono::steady_clock::now() - start;
      if ((error != EWOULDBLOCK && error != EINTR) || waited >= wait.limit) {
        close(fd_);
        fd_ = -1;
        throw FileError("lock", path,
                        error != EWOULDBLOCK && error != EINTR
                            ? systemReason(error)
                            : "another program has held its lock (" + lockPath_ + ") for " +
                                  seconds(wait.limit));
      }
      if (!noticed && waited >= wait.notice && wait.noticed) {
        noticed = true;
        wait.noticed();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (stillNamed(fd_, lockPath_)) return;
    close(fd_);
  }
}

FileLock::~FileLock() {
  // Removed while it is held: whoever opened it meanwhile sees it gone.
  unlink(lockPath_.c_str());
  close(fd_);
}

}  // namespace xtal
