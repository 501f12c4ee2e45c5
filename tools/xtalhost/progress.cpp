/*
 * Keeps silent for the first second, then rewrites one stderr line at most five times a second;
 * the destructor completes that line if one was written.
 */
#include "progress.h"

#include <cstdio>

namespace xtalhost {

Progress::Progress(std::string what, long total, std::string unit)
    : what_(std::move(what)), unit_(std::move(unit)), total_(total) {}

Progress::~Progress() {
  if (!showing_) return;
  // The total stands in for the count, as throttling may have left a smaller one.
  std::fprintf(stderr, "\rxtalhost: %s: %ld of %ld %s\n", what_.c_str(), total_, total_,
               unit_.c_str());
  std::fflush(stderr);
}

void Progress::update(long done) {
  const Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (showing_ && now - shown_ < std::chrono::milliseconds(200)) return;
  std::fprintf(stderr, "\rxtalhost: %s: %ld of %ld %s", what_.c_str(), done, total_, unit_.c_str());
  std::fflush(stderr);
  showing_ = true;
  shown_ = now;
}

}  // namespace xtalhost
