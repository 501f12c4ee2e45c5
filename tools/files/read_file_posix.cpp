#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/bounds.h"
#include "files/file_error.h"
#include "files/read_file.h"
#include "files/system_reason.h"

namespace xtal {

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() { close(fd); }
};

// Why a file of this type is not read; empty for one that is.
std::string refusal(mode_t type, bool streams) {
  if (S_ISREG(type) || (S_ISFIFO(type) && streams)) return {};
  if (S_ISDIR(type)) return "a folder, not a file";
  if (S_ISFIFO(type)) return "a FIFO (named pipe), not a file";
  if (S_ISSOCK(type)) return "a socket, not a file";
  return "a device, not a file";
}

std::string readRegular(int fd, const std::string& path, std::size_t size, std::size_t limit) {
  return readSized(path, size, limit, [&](char* into, std::size_t room, std::size_t) {
    while (true) {
      const ssize_t got = read(fd, into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw FileError("read", path, systemReason(errno));
    }
  });
}

// A FIFO or pipe, until its writer closes it: each wait for bytes is bounded.
std::string readStream(int fd, const std::string& path, std::size_t limit,
                       std::chrono::milliseconds silence) {
  StreamBytes bytes(path, limit);
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(silence.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) throw FileError("read", path, systemReason(errno));
    if (polled == 0) {
      throw FileError("read", path,
                      "nothing came for " + seconds(silence) + ": no program writes to it");
    }
    const StreamBytes::Room room = bytes.room();
    const ssize_t got = read(fd, room.at, room.size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) throw FileError("read", path, systemReason(errno));
    if (got == 0) break;
    bytes.took(static_cast<std::size_t>(got));
  }
  return bytes.joined();
}

}  // namespace

std::string readWholeFile(const std::string& path, std::size_t limit, const ReadOptions& options) {
  // Never blocks: a FIFO without a writer opens at once, and the type is
  // known before anything is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    if (error == ENXIO && stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
      throw FileError("read", path, refusal(status.st_mode, options.streams));
    }
    throw FileError("open", path, systemReason(error));
  }
  const Descriptor closing{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) throw FileError("read", path, systemReason(errno));
  const std::string refused = refusal(status.st_mode, options.streams);
  if (!refused.empty()) throw FileError("read", path, refused);
  if (S_ISREG(status.st_mode)) {
    return readRegular(fd, path, static_cast<std::size_t>(status.st_size), limit);
  }
  return readStream(fd, path, limit, options.silence);
}

}  // namespace xtal
