// The standard error's line of how far long work has come, "LEAD 12000 of
// 100000 UNIT", once the work has taken longer than a second: rewritten in
// place on a terminal at most ten times a second, one full line every five
// seconds into a file or pipe, and a last line with the count reached when the
// work is done (only if any was written). Silent for a total below two.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace xtal {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `total` things of work, counted on lines of `lead`, the count, " of ", the
  // total, a blank and `unit` ("xtalfit: " ... "files read and fitted"),
  // written to `sink` and rewritten in place when `terminal`; `now` is the
  // clock (a test's own, or the steady clock).
  Progress(std::string lead, std::size_t total, std::string unit, std::FILE* sink, bool terminal,
           std::function<Clock::time_point()> now = Clock::now);
  ~Progress();  // finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more thing done; from any thread.
  void done();
  // `count` things done in all; a count below one already reached changes
  // nothing. From any thread.
  void reached(std::size_t count);
  // The work is over: ends the line, once; later counts are ignored.
  void finish();

 private:
  // Under the lock: writes the line if it is due.
  void counted();
  void write(bool last);

  const std::string lead_;
  const std::string unit_;
  const std::size_t total_;
  std::FILE* const sink_;
  const bool terminal_;
  const std::function<Clock::time_point()> now_;
  const Clock::time_point start_;
  std::mutex lock_;
  Clock::time_point lastWritten_;
  std::size_t count_ = 0;
  std::size_t writtenCount_ = 0;
  bool written_ = false;
  bool finished_ = false;
};

}  // namespace xtal
