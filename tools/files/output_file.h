// A file the host-side tools write: staged under a temporary name and put in
// place whole by commit(), so that no reader ever sees half of it, and a
// failure on the way leaves the target as it was. Paths are UTF-8.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_error.h"
#include "files/output_target.h"
#include "files/temporary_file.h"

namespace xtal {

// What the target is decides how it is written (output_target.h):
// - a regular file, or none yet: the temporary file lies beside it (beside
//   the file a link leads to, which is the one replaced, never the link),
//   is flushed to the disk and renamed over it in one step; it keeps the
//   mode of the file it replaces and, where the process may, its owner and
//   group (POSIX), or its attributes (Windows, where the access rules come
//   with the folder);
// - a stream (FIFO, terminal, device, /dev/stdout): the temporary file lies
//   in the system's temporary folder, and commit() writes its bytes to the
//   stream, whose node is never replaced.
struct OutputOptions {
  // The file whose mode and owner the new file takes instead of those of
  // the file it replaces (a backup takes its original's); "" for none.
  std::string permissionsOf;
  // How long a stream's reader may take to come (a FIFO's) and to take
  // each piece before the write is refused.
  std::chrono::milliseconds streamWait = std::chrono::seconds(10);
};

class OutputFile {
 public:
  // Creates the temporary file; FileError (naming path) when the target
  // cannot be written or the temporary file cannot be made.
  explicit OutputFile(std::string path, OutputOptions options = {});
  ~OutputFile();  // removes the temporary file unless committed

  void write(std::string_view bytes);
  // The temporary file as a C stream, for formatted writes; a write that
  // fails there fails finish() too.
  std::FILE* stream() const { return staged_->stream(); }
  // Flushes the bytes to the disk and closes the file; FileError on failure.
  // After it, another program may write the temporary file by its path.
  void finish();
  // finish() unless done, then puts the bytes in place; FileError on failure.
  void commit();

  const std::string& path() const { return path_; }
  const OutputTarget& target() const { return target_; }
  const std::string& temporaryPath() const { return staged_->path(); }

 private:
  void keepPermissions(const std::string& of);
  void writeToStream();

  std::string path_;
  OutputOptions options_;
  OutputTarget target_;
  std::unique_ptr<TemporaryFile> staged_;
};

}  // namespace xtal
