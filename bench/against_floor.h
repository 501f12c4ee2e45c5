// Measuring an export next to its floor in the same run, and the direct text
// appends that floors are made of.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

namespace hxbench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

// Runs `calls` times and answers the seconds they took.
template <typename Call>
double timeCalls(int calls, Call&& call) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) call();
  benchmark::ClobberMemory();
  return seconds(Clock::now() - start);
}

// The unit of the floor counter, the benchmark's own unit.
enum class FloorUnit { Nanoseconds, Microseconds };

// Each iteration runs `batch` calls of the floor, then `batch` calls of the
// subject, each batch after an untimed `prepare()` (emptying a call log, for
// instance). Alternating the two keeps them under the same load on a shared
// machine. The iteration time is the subject's time per call; the counters
// are the floor's time per call, "<floorName>_ns" or "_us", and the ratio of
// the sums, "ratio_to_<floorName>".
//
// With a batch above 1 an iteration takes far longer than the time it
// reports, so such a benchmark is registered with a fixed count of
// iterations (->Iterations(n)) instead of Google Benchmark's own estimate.
template <typename Floor, typename Subject, typename Prepare>
void againstFloor(benchmark::State& state, int batch, FloorUnit unit, const std::string& floorName,
                  Floor&& floor, Subject&& subject, Prepare&& prepare) {
  double floorSeconds = 0, subjectSeconds = 0;
  for (auto _ : state) {
    prepare();
    floorSeconds += timeCalls(batch, floor);
    prepare();
    const double one = timeCalls(batch, subject);
    subjectSeconds += one;
    state.SetIterationTime(one / batch);
  }
  const double calls = static_cast<double>(state.iterations()) * batch;
  const bool nano = unit == FloorUnit::Nanoseconds;
  state.counters[floorName + (nano ? "_ns" : "_us")] = (nano ? 1e9 : 1e6) * floorSeconds / calls;
  state.counters["ratio_to_" + floorName] = subjectSeconds / floorSeconds;
}

template <typename Floor, typename Subject>
void againstFloor(benchmark::State& state, int batch, FloorUnit unit, Floor&& floor,
                  Subject&& subject) {
  againstFloor(state, batch, unit, "floor", floor, subject, [] {});
}

// A floor's text writer: appends into a host buffer with a running length,
// cut at capacity - 1 units and a NUL, as a plain loop would.
class DirectText {
 public:
  DirectText(char16_t* dest, std::size_t capacity) : dest_(dest), limit_(capacity - 1) {}

  void append(const char16_t* text, std::size_t count) {
    count = std::min(count, limit_ - length_);
    std::memcpy(dest_ + length_, text, count * sizeof(char16_t));
    length_ += count;
    dest_[length_] = 0;
  }
  void append(const char16_t* text) { append(text, std::char_traits<char16_t>::length(text)); }
  std::size_t length() const { return length_; }

 private:
  char16_t* dest_;
  std::size_t limit_;
  std::size_t length_ = 0;
};

}  // namespace hxbench
