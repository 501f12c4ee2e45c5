// A progress line on stderr for work that takes longer than a second:
// "xtalhost: simulate: 12000 of 100000 runs", rewritten in place a few times
// a second and ended with a line break once the work is done.
#pragma once

#include <chrono>
#include <string>

namespace xtalhost {

class Progress {
 public:
  Progress(std::string what, long total, std::string unit);
  ~Progress();  // ends the line if one was shown
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(long done);

 private:
  using Clock = std::chrono::steady_clock;
  std::string what_;
  std::string unit_;
  long total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_{};
  bool showing_ = false;
};

}  // namespace xtalhost
