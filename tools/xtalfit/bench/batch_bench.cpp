// xtalfit's speed on what a user does: the measured sweep read, and 40 such
// files read and fitted at once. Figures and what they mean:
// docs/performance.md.
#include <benchmark/benchmark.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "files/read_file.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/parallel.h"
#include "xtalfit/sweep/read_sweep.h"

namespace xtalfit {
namespace {

const std::string kSweepFile = XTALFIT_SWEEP_FILE;
constexpr std::size_t kFiles = 40;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor of a reader: the same text split at blanks and every token that
// starts like a number converted, without a format's rules.
std::size_t splitAndConvert(const std::string& text) {
  std::size_t numbers = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    double value = 0;
    const char* first = text.data() + start;
    if (std::from_chars(first, text.data() + i, value).ptr != first) ++numbers;
  }
  return numbers;
}

// Each iteration reads the file with the reader, then splits it as the floor
// does, alternating so that both run under the same load.
void ReadMeasuredSweep(benchmark::State& state) {
  const std::string bytes = xtal::readWholeFile(kSweepFile, kLargestSweepFile);
  double readerSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(splitAndConvert(bytes));
    floorSeconds += secondsSince(start);
    start = Clock::now();
    const Sweep sweep = readSweep(bytes, kSweepFile);
    const double one = secondsSince(start);
    benchmark::DoNotOptimize(sweep.size());
    readerSeconds += one;
    state.SetIterationTime(one);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1e3 * floorSeconds / n;
  state.counters["ratio_to_floor"] = readerSeconds / floorSeconds;
}
BENCHMARK(ReadMeasuredSweep)->UseManualTime()->Unit(benchmark::kMillisecond);

// 40 files read from the disk and fitted, as `xtalfit --csv` does them: on
// one thread, then on every core; the iteration time is every core's.
void FitFortyFiles(benchmark::State& state) {
  const auto batch = [](unsigned threads) {
    const auto start = Clock::now();
    forEachInParallel(kFiles, threads, [](std::size_t) {
      const Sweep sweep = readSweepFile(kSweepFile);
      benchmark::DoNotOptimize(fitSweep(sweep).value.fsHz);
    });
    return secondsSince(start);
  };
  double oneThread = 0, everyCore = 0;
  for (auto _ : state) {
    oneThread += batch(1);
    const double one = batch(0);
    everyCore += one;
    state.SetIterationTime(one);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_thread_s"] = oneThread / n;
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["ratio_to_one_thread"] = everyCore / oneThread;
}
BENCHMARK(FitFortyFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace xtalfit

BENCHMARK_MAIN();
