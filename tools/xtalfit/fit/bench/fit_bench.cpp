// How long a fit takes: one fit of the measured 6 401-point sweep (without
// phase) and of a synthetic sweep of the same length (with phase), each next
// to its floor, one evaluation of the model over the sweep; and 40 files read
// and fitted on every core next to the same on one thread, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fit.h"
#include "read_sweep.h"

namespace {

using namespace xtalfit;
using Clock = std::chrono::steady_clock;

const std::string kMeasured = std::string(XTALFIT_BENCH_DATA) + "/crystal-10MHz-25C.s2p";
constexpr int kFiles = 40;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 10 MHz crystal in a series fixture over both resonances, 6 401 points,
// with an analyser's trace noise of 0.02 dB and 0.2 degrees.
Sweep syntheticSweep() {
  Model m;
  const double l1 = 0.0102, c1 = 2.49e-14;
  m.crystal = {8.5, l1, c1, 3.2e-12};
  const double fs = seriesResonanceHz(m.crystal), gap = parallelResonanceHz(m.crystal) - fs;
  Sweep s;
  s.kind = Sweep::Kind::TwoPort;
  unsigned state = 12345;
  auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) / 16777216.0 - 0.5;
  };
  for (int i = 0; i < 6401; ++i) {
    const double f = fs - 1.5 * gap + 4.0 * gap * i / 6400.0;
    const Complex v = responseOf(m, f) * std::polar(std::pow(10.0, 0.02 * 3.46 * uniform() / 20),
                                                    0.2 * 0.0605 * uniform());
    s.frequencyHz.push_back(f);
    s.s21.push_back(v);
    s.s12.push_back(v);
    s.s11.push_back(0.0);
    s.s22.push_back(0.0);
  }
  return s;
}

// Each iteration: the floor (the fitted model evaluated once at every point),
// then the fit. The iteration time is the fit's; the counters are the floor's
// time and the ratio of the two.
void fitAgainstFloor(benchmark::State& state, const Sweep& sweep) {
  const FitResult shape = fitSweep(sweep);
  double floorSeconds = 0, fitSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(responseOf(shape.model, sweep.frequencyHz));
    floorSeconds += secondsSince(start);
    start = Clock::now();
    benchmark::DoNotOptimize(fitSweep(sweep));
    const double one = secondsSince(start);
    fitSeconds += one;
    state.SetIterationTime(one);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["model_pass_us"] = 1e6 * floorSeconds / n;
  state.counters["ratio_to_model_pass"] = fitSeconds / floorSeconds;
  state.counters["points"] = static_cast<double>(sweep.size());
}

void BM_FitMeasuredSweep(benchmark::State& state) {
  fitAgainstFloor(state, readSweepFile(kMeasured));
}
BENCHMARK(BM_FitMeasuredSweep)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FitSyntheticSweepWithPhase(benchmark::State& state) {
  fitAgainstFloor(state, syntheticSweep());
}
BENCHMARK(BM_FitSyntheticSweepWithPhase)->UseManualTime()->Unit(benchmark::kMillisecond);

// 40 copies of the measured sweep in a folder of their own.
class FortyFiles {
 public:
  FortyFiles() {
    folder_ = std::filesystem::temp_directory_path() /
              ("xtalfit-bench-" +
               std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::filesystem::create_directories(folder_);
    for (int i = 0; i < kFiles; ++i) {
      const auto path = folder_ / ("sweep-" + std::to_string(i) + ".s2p");
      std::filesystem::copy_file(kMeasured, path,
                                 std::filesystem::copy_options::overwrite_existing);
      paths_.push_back(path.string());
    }
  }
  ~FortyFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> paths_;
};

// Reads and fits every file, each on whichever of `threads` is free.
void readAndFit(const std::vector<std::string>& paths, unsigned threads) {
  std::vector<double> fs(paths.size());
  forEachInParallel(paths.size(), threads,
                    [&](std::size_t i) { fs[i] = fitSweep(readSweepFile(paths[i])).value.fsHz; });
  benchmark::DoNotOptimize(fs.data());
}

// The iteration time is all 40 on every core; the counters, the same on one
// thread in the same run and the speed-up.
void BM_FortyFilesOnEveryCore(benchmark::State& state) {
  const FortyFiles files;
  double oneThread = 0, everyCore = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    readAndFit(files.paths(), 1);
    oneThread += secondsSince(start);
    start = Clock::now();
    readAndFit(files.paths(), 0);
    const double one = secondsSince(start);
    everyCore += one;
    state.SetIterationTime(one);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_thread_ms"] = 1e3 * oneThread / n;
  state.counters["speedup"] = oneThread / everyCore;
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FortyFilesOnEveryCore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
