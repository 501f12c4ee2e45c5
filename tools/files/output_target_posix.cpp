#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/file_error.h"
#include "files/output_target.h"
#include "files/system_reason.h"
#include "files/temporary_file.h"

namespace xtal {

namespace {

// The links a path may pass through, as the system allows (SYMLOOP_MAX).
constexpr int kMostLinks = 40;

// The descriptor of this process that path names (/dev/stdout, /dev/fd/3,
// /proc/self/fd/3), or -1. Written through it, a redirection of the shell
// keeps its meaning: `>>` appends, a pipe stays a pipe.
int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) continue;
    const std::string number = path.substr(prefix.size());
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
  }
  return -1;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Refuses a file this user may not replace: one without any write
// permission (read-only, even for root), or one the user's rights do not
// let them write.
void requireWritable(const std::string& shown, const std::string& path, mode_t mode) {
  if ((mode & 0222) == 0)
    throw FileError("write", shown, "it is read-only (mode " + octal(mode) + ")");
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    throw FileError("write", shown,
                    systemReason(errno) + ": you may not write it (mode " + octal(mode) + ")");
  }
}

}  // namespace

OutputTarget outputTarget(const std::string& path) {
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    OutputTarget target;
    if (const int descriptor = descriptorNamed(at); descriptor >= 0) {
      if (fcntl(descriptor, F_GETFD) < 0) {
        throw FileError("write", path, "descriptor " + std::to_string(descriptor) + " is not open");
      }
      target.kind = OutputTarget::Kind::Stream;
      target.path = at;
      target.descriptor = descriptor;
      return target;
    }
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) throw FileError("write", path, systemReason(errno));
      target.path = at;  // a new file, or one a link to nothing names
      return target;
    }
    if (S_ISLNK(status.st_mode)) {
      std::string link(std::max<std::size_t>(static_cast<std::size_t>(status.st_size), 4096) + 1,
                       '\0');
      const ssize_t length = readlink(at.c_str(), link.data(), link.size());
      if (length < 0) throw FileError("write", path, systemReason(errno));
      link.resize(static_cast<std::size_t>(length));
      at = link.empty() || link.front() == '/' ? link : folderOf(at) + "/" + link;
      continue;
    }
    target.path = at;
    if (S_ISREG(status.st_mode)) {
      requireWritable(path, at, status.st_mode);
      target.exists = true;
      return target;
    }
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
      target.kind = OutputTarget::Kind::Stream;
      target.pipe = S_ISFIFO(status.st_mode);
      return target;
    }
    if (S_ISDIR(status.st_mode)) throw FileError("write", path, "a folder, not a file");
    if (S_ISSOCK(status.st_mode)) throw FileError("write", path, "a socket, not a file");
    throw FileError("write", path, "a block device, not a file");
  }
  throw FileError("write", path, systemReason(ELOOP));
}

}  // namespace xtal
