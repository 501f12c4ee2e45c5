// A file under a temporary name, "NAME.partial-PID-RANDOM", made beside the
// file it is to become (or in the system's temporary folder), and removed
// unless it is moved into place. Paths are UTF-8.
#pragma once

#include <cstdio>
#include <string>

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
  // close(), then moves the file over target; the file is no longer
  // temporary. keepTargetsRules: the file takes the access rules and
  // attributes of the one it replaces (Windows; POSIX permissions are set on
  // the open file). FileError on failure, and the file stays temporary.
  void moveOver(const std::string& target, bool keepTargetsRules);

 private:
  std::string path_;
  std::string shownAs_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool moved_ = false;
};

// The folder of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The last part of a path.
std::string nameOf(const std::string& path);

}  // namespace xtal
