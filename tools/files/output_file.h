// A file the host-side tools write: made under a temporary name beside its
// target and moved over it whole, so that no reader ever sees half of it.
// Paths are UTF-8.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "file_error.h"

namespace xtal {

// A file written under a temporary name in its target's folder and moved over
// the target only by commit(), once its bytes are on the disk: a failure on
// the way leaves the target as it was and removes the temporary file. A file
// that replaces another keeps its permissions (POSIX).
class OutputFile {
 public:
  // Creates the temporary file; FileError when it cannot.
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes);
  // The temporary file as a C stream, for formatted writes; a write that
  // fails there fails finish() too.
  std::FILE* stream() const { return file_; }
  // Flushes the bytes to the disk and closes the file; FileError on failure.
  // After it, another program may write the temporary file by its path.
  void finish();
  // finish() unless done, then moves the temporary file over the target;
  // FileError on failure.
  void commit();

  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace xtal
