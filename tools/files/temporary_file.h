// A file under a temporary name, "NAME.partial-PID-RANDOM", made beside the
// file it is to become (or in the system's temporary folder), and removed
// unless it is moved into place: as it is dropped, or when the program is
// interrupted (interrupt_removal.h). One that a program killed outright left
// beside the same target is removed as the next one is made: it is known by
// its name, by its process, which has ended, and (POSIX) by the lock on it,
// which its live owner holds. Paths are UTF-8.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "files/interrupt_removal.h"

namespace xtal {

class TemporaryFile {
 public:
  // A new file, open for writing, in folder ("" for the system's temporary
  // folder) named after name. Errors name shownAs, the file the user asked
  // for: FileError ("cannot write SHOWNAS: why").
  TemporaryFile(const std::string& folder, const std::string& name, std::string shownAs);
  ~TemporaryFile();  // closes and removes the file unless moved
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  // Open for writing until close(); null after it.
  std::FILE* stream() const { return file_; }
  // A write through stream() that failed; close() fails then too.
  void markFailed() { failed_ = true; }
  // Flushes the bytes to the disk and closes the file; FileError on failure.
  // Another program may then write the file by its path.
  void close();
  // close(), then renames the file over target in one step, so that a
  // reader finds the old file or the new one, never none; the file is no
  // longer temporary. FileError on failure, and the file stays temporary.
  void moveOver(const std::string& target);

 private:
  // Windows: forgets the file for the interruption's handler and closes the
  // guard; false when the handler has them.
  bool dropGuard();

  std::string path_;
  std::string shownAs_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool moved_ = false;
  // Held while the file is temporary: a lock on it (POSIX: a descriptor
  // with flock; Windows: a handle that shares no deletion), and its
  // registration for removal on an interruption.
  int guardFd_ = -1;
  void* guardHandle_ = nullptr;
  std::unique_ptr<RemovedOnInterrupt> removal_;
};

// Removes the files NAME.partial-PID-SUFFIX in folder that programs since
// ended left behind. TemporaryFile calls it before it makes its own.
void removeLeftTemporaries(const std::string& folder, const std::string& name);

// The folder of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The last part of a path.
std::string nameOf(const std::string& path);

}  // namespace xtal
