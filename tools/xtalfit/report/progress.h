// The standard error's line of how many of many files are read and fitted,
// once the work has taken longer than a second: rewritten in place on a
// terminal, a line every few seconds into a file or pipe, and a last line with
// the total when the work is done (only if any was written).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>

namespace xtalfit {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // Of `total` files, written to `sink`, rewritten in place when `terminal`;
  // `now` is the clock (a test's own, or the steady clock). Silent for fewer
  // than two files.
  Progress(std::size_t total, std::FILE* sink, bool terminal,
           std::function<Clock::time_point()> now = Clock::now);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more file read and fitted (or refused); from any thread.
  void done();
  // The work is over: ends the line, once.
  void finish();

 private:
  void write(bool last);

  std::size_t total_;
  std::FILE* sink_;
  bool terminal_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  Clock::time_point lastWritten_;
  std::mutex lock_;
  std::size_t done_ = 0;
  bool written_ = false;
  std::size_t writtenCount_ = 0;
  bool finished_ = false;
};

}  // namespace xtalfit
