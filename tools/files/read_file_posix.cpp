#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_error.h"
#include "read_file.h"
#include "system_reason.h"

namespace xtal {

std::string readWholeFile(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw FileError("read", path, systemReason(errno));
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw FileError("cannot read " + path + ": not a file");
  }
  std::string bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      throw FileError("read", path, systemReason(error));
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) {
      close(fd);
      throw FileError("cannot read " + path + ": larger than " + std::to_string(limit >> 20) +
                      " MiB");
    }
  }
  close(fd);
  return bytes;
}

}  // namespace xtal
