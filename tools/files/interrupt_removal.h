// Files removed if the program is interrupted while they are temporary: on
// SIGINT, SIGTERM or SIGHUP (POSIX), or a console's Ctrl+C, Ctrl+Break or
// close (Windows). The handlers are installed when the first file is
// registered; a signal the program was started to ignore stays ignored, and
// after the files are removed the signal takes its course. A program killed
// outright (SIGKILL, TerminateProcess, SIGTERM under Wine) leaves its files,
// whose names tell their owner's process: the next TemporaryFile beside the
// same target removes them (temporary_file.h). Paths are UTF-8.
#pragma once

#include <string>

namespace xtal {

class RemovedOnInterrupt {
 public:
  // guard (Windows): a handle that keeps others from removing the file,
  // closed before the file is removed; null for none.
  explicit RemovedOnInterrupt(const std::string& path, void* guard = nullptr);
  ~RemovedOnInterrupt() { forget(); }
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

  // The file is no longer removed on an interruption (it is moved into place,
  // or removed already). False when an interruption has taken it: the
  // program is ending.
  bool forget();

 private:
  int slot_ = -1;  // -1: none (more files than slots, or forgotten)
};

// While a child runs (runProgram), an interruption is passed on to it, so
// that it does not go on writing a file that is removed (POSIX).
class InterruptPassedOn {
 public:
  explicit InterruptPassedOn(long child);
  ~InterruptPassedOn();
  InterruptPassedOn(const InterruptPassedOn&) = delete;
  InterruptPassedOn& operator=(const InterruptPassedOn&) = delete;
};

}  // namespace xtal
