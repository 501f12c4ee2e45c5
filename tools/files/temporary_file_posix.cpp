#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "file_error.h"
#include "system_reason.h"
#include "temporary_file.h"

namespace xtal {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string systemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name,
                             std::string shownAs)
    : shownAs_(std::move(shownAs)) {
  // The process's id in the name tells whose file it is.
  std::string pattern = (folder.empty() ? systemTemporaryFolder() : folder) + "/" + name +
                        ".partial-" + std::to_string(getpid()) + "-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw FileError("write", shownAs_, systemReason(errno));
  path_ = pattern;
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    unlink(path_.c_str());
    throw FileError("write", shownAs_, systemReason(error));
  }
}

TemporaryFile::~TemporaryFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!moved_) unlink(path_.c_str());
}

void TemporaryFile::close() {
  if (file_ == nullptr) return;
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError("write", shownAs_, systemReason(error ? error : EIO));
}

void TemporaryFile::moveOver(const std::string& target, bool /*keepTargetsRules*/) {
  close();
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    throw FileError("write", shownAs_, systemReason(errno));
  }
  moved_ = true;
  // The rename itself reaches the disk with the folder.
  const int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
}

}  // namespace xtal
