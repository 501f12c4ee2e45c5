// Measuring an export next to its floor in the same run, and the doubles'
// entry points that the floors call.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "floors.h"
#include "test_host.h"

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

// The entry points of the catalogue double, bound as "catalg", called
// directly by the floors.
struct DirectCatalogue {
  using LoadDBFn = std::int32_t(const char16_t* fileName, std::int32_t* fieldCount);
  using ReadPCharDBFn = void(std::int32_t recordNo, std::int32_t fieldNo, char16_t* buffer);
  using ReadNumDBFn = void(std::int32_t recordNo, double* values, std::int64_t lastIndex);
  using CloseDBFn = void();

  DirectCatalogue()
      : library("catalg"),
        loadDB(library.function<LoadDBFn>("LoadDB")),
        readPCharDB(library.function<ReadPCharDBFn>("ReadPCharDB")),
        readNumDB(library.function<ReadNumDBFn>("ReadNumDB")),
        closeDB(library.function<CloseDBFn>("CloseDB")) {}

  const hxtest::BuiltLibrary library;
  LoadDBFn* const loadDB;
  ReadPCharDBFn* const readPCharDB;
  ReadNumDBFn* const readNumDB;
  CloseDBFn* const closeDB;
};

}  // namespace hxbench
