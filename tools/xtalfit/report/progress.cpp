/*
 * Counts files under a mutex and lets the count reach the sink only as often as the clock allows.
 * done() adds one and may write it; finish() brings the last line up to date or ends it, after
 * which both return at once. The lock is held while printing, so lines from several threads do not
 * mix.
 */
#include "progress.h"

namespace xtalfit {

namespace {

// Quiet for the first second; then on a terminal at most ten updates a
// second, in a file one line every five seconds.
constexpr std::chrono::milliseconds kQuietFor{1000};
constexpr std::chrono::milliseconds kTerminalEvery{100};
constexpr std::chrono::milliseconds kFileEvery{5000};

}  // namespace

// start_ is read from now_, so now_ must stay declared before it in the class.
Progress::Progress(std::size_t total, std::FILE* sink, bool terminal,
                   std::function<Clock::time_point()> now)
    : total_(total), sink_(sink), terminal_(terminal), now_(std::move(now)), start_(now_()) {}

void Progress::done() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (finished_ || total_ < 2) return;
  ++done_;
  const Clock::time_point now = now_();
  if (now - start_ < kQuietFor) return;
  if (written_ && now - lastWritten_ < (terminal_ ? kTerminalEvery : kFileEvery)) return;
  lastWritten_ = now;
  write(false);
}

void Progress::finish() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (finished_) return;
  finished_ = true;
  if (!written_) return;
  if (writtenCount_ != done_) {
    write(true);
  } else if (terminal_) {
    std::fputc('\n', sink_);
    std::fflush(sink_);
  }
}

void Progress::write(bool last) {
  // done_ only grows, so the new text is never shorter than the line it covers.
  const bool rewrite = terminal_ && written_;
  std::fprintf(sink_, "%sxtalfit: %zu of %zu files read and fitted%s", rewrite ? "\r" : "", done_,
               total_, terminal_ && !last ? "" : "\n");
  std::fflush(sink_);
  written_ = true;
  writtenCount_ = done_;
}

}  // namespace xtalfit
