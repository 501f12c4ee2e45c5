// The files the host-side tools write and read, and the programs they run:
// the one place of theirs that knows the operating system
// (output_file_posix.cpp, output_file_win32.cpp). Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xtal {

// A file that could not be read or written: "cannot write PATH: why".
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// The whole file at path, refused when larger than limit bytes. FileError
// ("cannot read PATH: why") when it cannot be read.
std::string readWholeFile(const std::string& path, std::size_t limit);

// True when path names an existing file or folder.
bool pathExists(const std::string& path);

// True when path names an existing folder.
bool isFolder(const std::string& path);

// True when the stream writes to a terminal (a console), not to a file or pipe.
bool isTerminal(std::FILE* stream);

// The same file for both paths (after links and case), false when either
// does not exist.
bool sameFile(const std::string& a, const std::string& b);

// Runs program (looked up on the PATH) with arguments, without a shell, and
// waits for it. Answers its exit status; FileError when it cannot be started.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace xtal
