// What a count costs the loop that makes it: xtalhost counts every Monte
// Carlo run, 100 000 of them in a few seconds. The floor is the clock read
// that every count makes. Figures: docs/performance.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "progress/progress.h"

namespace xtal {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 10000;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration reads the clock kBatch times, then counts kBatch times into
// a file (a line every five seconds), alternating so that both run under the
// same load. The iteration time is one count's.
void CountReached(benchmark::State& state) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::tmpfile(), &std::fclose);
  if (sink == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  constexpr std::size_t kTotal = std::size_t{1} << 40;
  Progress progress("bench: ", kTotal, "counts", sink.get(), false);
  std::size_t count = 0;
  double floorSeconds = 0, countSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(Clock::now());
    floorSeconds += secondsSince(start);
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) progress.reached(++count);
    const double batch = secondsSince(start);
    countSeconds += batch;
    state.SetIterationTime(batch / kBatch);
  }
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["floor_ns"] = 1e9 * floorSeconds / calls;
  state.counters["ratio_to_floor"] = countSeconds / floorSeconds;
}
BENCHMARK(CountReached)->UseManualTime()->Unit(benchmark::kNanosecond)->Iterations(5000);

}  // namespace
}  // namespace xtal

BENCHMARK_MAIN();
