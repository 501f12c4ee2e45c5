/*
 * Creates the temporary file, guards it with a lock while it lives, and ends by renaming it over
 * its target or unlinking it. The constructor first clears leftovers of ended processes, then sets
 * up the name, the registration for interrupts, the lock and the stream, in that order. moveOver
 * closes the stream before it renames, and moved_ tells the destructor that nothing is left to
 * remove. The lock taken here is the one that removeLeftTemporaries tests in another process.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/file_error.h"
#include "files/partial_name.h"
#include "files/system_reason.h"
#include "files/temporary_file.h"

namespace xtal {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: "/a" gives "/", while "a/b" gives "a".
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

// mkstemp's six letters and digits.
constexpr std::size_t kSuffixLength = 6;

bool hasEnded(unsigned long pid) {
  // Signal 0 sends nothing and only tests that the process exists. Just ESRCH counts as ended:
  // EPERM means a live process of another user.
  return pid != static_cast<unsigned long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

}  // namespace

void removeLeftTemporaries(const std::string& folder, const std::string& name) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  // Entries are opened and unlinked relative to this descriptor, so they stay in the folder that
  // was listed even if its path changes meanwhile.
  const int at = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::optional<unsigned long> owner = partialOwner(entry->d_name, name, kSuffixLength);
    if (!owner || !hasEnded(*owner)) continue;
    // Its owner's lock is gone with it; a file still locked is another
    // system's live one.
    const int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    // Without LOCK_NB the call would wait for a live owner to finish. Closing fd below also lets
    // go of the lock.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(at, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(listing);
}

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name,
                             std::string shownAs)
    : shownAs_(std::move(shownAs)) {
  const std::string where = folder.empty() ? systemTemporaryFolder() : folder;
  removeLeftTemporaries(where, name);
  // The process's id in the name tells whose file it is.
  std::string pattern = where + "/" + partialStem(name, static_cast<unsigned long>(getpid())) +
                        std::string(kSuffixLength, 'X');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw FileError("write", shownAs_, systemReason(errno));
  // Taken only now, because mkostemp has replaced the X's in the pattern with the real suffix.
  path_ = pattern;
  removal_ = std::make_unique<RemovedOnInterrupt>(path_);
  // A descriptor of its own holds the lock, so that the file may be closed
  // and still be known as alive.
  guardFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // A flock lock belongs to the open file that both descriptors share, so it lasts when fclose
  // closes the other one.
  if (guardFd_ >= 0) flock(guardFd_, LOCK_EX | LOCK_NB);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    // Saved first, as the clean-up calls below may change errno.
    const int error = errno;
    ::close(fd);
    if (guardFd_ >= 0) ::close(guardFd_);
    removal_->forget();
    unlink(path_.c_str());
    throw FileError("write", shownAs_, systemReason(error));
  }
}

TemporaryFile::~TemporaryFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!moved_ && removal_->forget()) unlink(path_.c_str());
  if (guardFd_ >= 0) ::close(guardFd_);
}

void TemporaryFile::close() {
  if (file_ == nullptr) return;
  // The order matters: fflush hands the stream's buffer to the system, and fsync then sends it to
  // the disk.
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError("write", shownAs_, systemReason(error ? error : EIO));
}

void TemporaryFile::moveOver(const std::string& target) {
  close();
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    throw FileError("write", shownAs_, systemReason(errno));
  }
  moved_ = true;
  removal_->forget();
  // The rename itself reaches the disk with the folder.
  const int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the file is in place, so a folder that cannot be opened or synced is no error.
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
}

}  // namespace xtal
