// OutputFile's permissions and streams on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "files/bounds.h"
#include "files/output_file.h"
#include "files/system_reason.h"

namespace xtal {

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A FIFO opens for writing only once it has a reader: tried again until one
// comes or the wait ends. A device opens at once.
int openStream(const std::string& path, const std::string& shown, std::chrono::milliseconds wait) {
  PolledWait waiting(wait, wait, nullptr);
  while (true) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENXIO) throw FileError("write", shown, systemReason(errno));
    if (!waiting.pause()) {
      throw FileError("write", shown, "no program reads it (waited " + seconds(wait) + ")");
    }
  }
}

// SIGPIPE held back while a stream is written: a reader that goes away is an
// error of the write (EPIPE), not the end of the program.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t pipe_{};
  sigset_t before_{};
};

// Every byte of bytes[0, size) to fd, each wait bounded.
void writeAll(int fd, const char* bytes, std::size_t size, const std::string& shown,
              std::chrono::milliseconds wait) {
  for (std::size_t done = 0; done < size;) {
    pollfd ready{fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, static_cast<int>(wait.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0)
      throw FileError("write", shown, "its reader took nothing for " + seconds(wait));
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put < 0 && errno == EPIPE) throw FileError("write", shown, "its reader went away");
    if (put < 0) throw FileError("write", shown, systemReason(errno));
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

void OutputFile::keepPermissions(const std::string& of) {
  const int fd = fileno(staged_->stream());
  struct stat original {};
  if (of.empty() || stat(of.c_str(), &original) != 0) {
    // mkstemp makes the file its owner's alone; a new one gets what any new
    // file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  // The owner where the process may (root), else the group where it may (a
  // member); the set-id bits only with both kept.
  const bool owned = fchown(fd, original.st_uid, original.st_gid) == 0;
  if (!owned) fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  fchmod(fd, original.st_mode & (owned ? 07777 : 0777));
}

void OutputFile::writeToStream() {
  staged_->close();
  const Descriptor staged{open(staged_->path().c_str(), O_RDONLY | O_CLOEXEC)};
  if (staged.fd < 0) throw FileError("write", path_, systemReason(errno));
  if (target_.descriptor >= 0) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  // A descriptor of this process is written as it is (its offset, a `>>`'s
  // appending); a path is opened.
  const Descriptor stream{target_.descriptor >= 0
                              ? fcntl(target_.descriptor, F_DUPFD_CLOEXEC, 0)
                              : openStream(target_.path, path_, options_.streamWait)};
  if (stream.fd < 0) throw FileError("write", path_, systemReason(errno));
  const PipeSignalHeld held;
  char piece[1 << 16];
  while (true) {
    const ssize_t got = read(staged.fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("write", path_, systemReason(errno));
    if (got == 0) break;
    writeAll(stream.fd, piece, static_cast<std::size_t>(got), path_, options_.streamWait);
  }
}

}  // namespace xtal
