/*
 * Counts finished work under one mutex and writes it to the sink when the clock says a line is
 * due. Both counting calls raise the count and go through counted, which decides by time alone,
 * and write records the count it showed. At the end finish compares that record with the count, so
 * work too short for a first line leaves no output.
 */
#include "progress/progress.h"

#include <utility>

namespace xtal {

namespace {

// Quiet for the first second; then on a terminal at most ten updates a
// second, in a file one line every five seconds.
constexpr std::chrono::milliseconds kQuietFor{1000};
constexpr std::chrono::milliseconds kTerminalEvery{100};
constexpr std::chrono::milliseconds kFileEvery{5000};

}  // namespace

Progress::Progress(std::string lead, std::size_t total, std::string unit, std::FILE* sink,
                   bool terminal, std::function<Clock::time_point()> now)
    : lead_(std::move(lead)),
      unit_(std::move(unit)),
      total_(total),
      sink_(sink),
      terminal_(terminal),
      now_(std::move(now)),
      start_(now_()) {}

Progress::~Progress() { finish(); }

void Progress::done() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (finished_ || total_ < 2) return;
  ++count_;
  counted();
}

void Progress::reached(std::size_t count) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (finished_ || total_ < 2 || count <= count_) return;
  count_ = count;
  counted();
}

void Progress::finish() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (finished_) return;
  finished_ = true;
  if (!written_) return;
  if (writtenCount_ != count_) {
    write(true);
  } else if (terminal_) {
    std::fputc('\n', sink_);
    std::fflush(sink_);
  }
}

void Progress::counted() {
  const Clock::time_point now = now_();
  if (now - start_ < kQuietFor) return;
  // Before the first line lastWritten_ means nothing, so written_ is tested first.
  if (written_ && now - lastWritten_ < (terminal_ ? kTerminalEvery : kFileEvery)) return;
  lastWritten_ = now;
  write(false);
}

void Progress::write(bool last) {
  std::string line;
  // The count never falls, so the new line is at least as long as the old and covers it.
  if (terminal_ && written_) line += '\r';
  line += lead_;
  line += std::to_string(count_);
  line += " of ";
  line += std::to_string(total_);
  line += ' ';
  line += unit_;
  if (!terminal_ || last) line += '\n';
  std::fwrite(line.data(), 1, line.size(), sink_);
  std::fflush(sink_);
  written_ = true;
  writtenCount_ = count_;
}

}  // namespace xtal
