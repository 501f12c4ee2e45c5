// OutputFile on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "output_file.h"
#include "system_reason.h"

namespace xtal {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // mkstemp's name in the target's folder, so that the rename stays on one
  // file system.
  std::string pattern = path_ + ".partial-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw FileError("write", path_, systemReason(errno));
  // mkstemp makes the file readable by its owner only: a file that replaces
  // another keeps the permissions of the one it replaces, a new one gets
  // those any new file would.
  struct stat target {};
  if (stat(path_.c_str(), &target) == 0) {
    fchmod(fd, target.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  temporary_ = pattern;
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary_.c_str());
    throw FileError("write", path_, systemReason(error));
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::finish() {
  if (file_ == nullptr) return;
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError("write", path_, systemReason(error ? error : EIO));
}

void OutputFile::commit() {
  finish();
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw FileError("write", path_, systemReason(errno));
  }
  committed_ = true;
  // The rename itself reaches the disk with the folder.
  const int folder = open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace xtal
