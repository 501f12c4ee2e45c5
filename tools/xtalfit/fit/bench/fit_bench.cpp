// How long a fit takes: one fit of the measured 6 401-point sweep (without
// phase) and of a synthetic sweep of the same length (with phase), each next
// to its floor, one evaluation of the model over the sweep; and noisy sweeps
// of 10^4, 10^5, 10^6 and 2 10^6 points (the most a sweep may hold) read
// from their file and fitted, with the memory that takes beside the file's
// size. Many files at once: xtalfit_batch_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/sweep/read_sweep.h"

namespace {

using namespace xtalfit;
using Clock = std::chrono::steady_clock;

const std::string kMeasured = std::string(XTALFIT_BENCH_DATA) + "/crystal-10MHz-25C.s2p";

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
void fitAgainstFloor(benchmark::State& state, const Sweep& sweep, const FitOptions& options = {}) {
  const FitResult shape = fitSweep(sweep, options);
  double floorSeconds = 0, fitSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(responseOf(shape.model, sweep.frequencyHz));
    floorSeconds += secondsSince(start);
    start = Clock::now();
    benchmark::DoNotOptimize(fitSweep(sweep, options));
    const double one = secondsSince(start);
    fitSeconds += one;
    state.SetIterationTime(one);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["model_pass_us"] = 1e6 * floorSeconds / n;
  state.counters["ratio_to_model_pass"] = fitSeconds / floorSeconds;
  state.counters["points"] = static_cast<double>(sweep.size());
  state.counters["systematic"] = std::isnan(shape.systematic.fsHz) ? 0 : 1;
}

void BM_FitMeasuredSweep(benchmark::State& state) {
  fitAgainstFloor(state, readSweepFile(kMeasured));
}
BENCHMARK(BM_FitMeasuredSweep)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same without the systematic part: the one fit in the window.
void BM_FitMeasuredSweepWithoutSystematic(benchmark::State& state) {
  FitOptions options;
  options.systematic = false;
  fitAgainstFloor(state, readSweepFile(kMeasured), options);
}
BENCHMARK(BM_FitMeasuredSweepWithoutSystematic)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FitSyntheticSweepWithPhase(benchmark::State& state) {
  fitAgainstFloor(state, syntheticSweep());
}
BENCHMARK(BM_FitSyntheticSweepWithPhase)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 10 MHz crystal in a series fixture over both resonances, `points` points
// with 0.02 dB and 0.2 degrees of normal noise, written as an analyser writes
// a two-port Touchstone file; its size in bytes.
std::size_t writeNoisySweep(const std::string& path, std::size_t points) {
  Model m;
  m.crystal = {8.5, 0.0102, 2.49e-14, 3.2e-12};
  const double fs = seriesResonanceHz(m.crystal), gap = parallelResonanceHz(m.crystal) - fs;
  std::mt19937_64 random(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# Hz S RI R 50\n";
  char row[256];
  for (std::size_t i = 0; i < points; ++i) {
    const double f = fs - 1.5 * gap + 4.0 * gap * static_cast<double>(i) / (points - 1);
    const Complex s21 =
        responseOf(m, f) * std::polar(std::pow(10.0, 0.02 * normal(random) / 20),
                                      xtal::radiansFromDegrees(0.2 * normal(random)));
    const Complex s11 = 1.0 - s21;
    const int n = std::snprintf(row, sizeof row, "%.6f %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                                f, s11.real(), s11.imag(), s21.real(), s21.imag(), s21.real(),
                                s21.imag(), s11.real(), s11.imag());
    out.write(row, n);
  }
  return static_cast<std::size_t>(out.tellp());
}

// The process's resident memory now, and the most it held since the last
// resetPeakMemory, in bytes (Linux; 0 elsewhere).
std::size_t memoryField(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return 1024 * std::stoul(line.substr(std::string(field).size()));
  }
  return 0;
}
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Each iteration reads the file alone (the floor), then reads and fits it as
// xtalfit does one file; the counters are the file's size, the peak memory of
// reading and fitting above what the process held before, its ratio to the
// file's size (goal: at most 3), the floor and the time per point (the same
// at every size when the fit is linear).
void BM_ReadAndFitNoisySweep(benchmark::State& state) {
  const std::size_t points = static_cast<std::size_t>(state.range(0));
  const std::string path = "xtalfit-bench-" + std::to_string(points) + ".s2p";
  const std::size_t fileBytes = writeNoisySweep(path, points);
  std::size_t peakAbove = 0;
  double seconds = 0, readSeconds = 0;
  for (auto _ : state) {
    const auto read = Clock::now();
    benchmark::DoNotOptimize(readSweepFile(path).size());
    readSeconds += secondsSince(read);
    resetPeakMemory();
    const std::size_t before = memoryField("VmRSS:");
    const auto start = Clock::now();
    benchmark::DoNotOptimize(fitSweep(readSweepFile(path)).value.fsHz);
    const double one = secondsSince(start);
    seconds += one;
    state.SetIterationTime(one);
    peakAbove =
        std::max(peakAbove, memoryField("VmHWM:") - std::min(before, memoryField("VmHWM:")));
  }
  std::remove(path.c_str());
  state.counters["file_mb"] = fileBytes / 1e6;
  state.counters["peak_mb"] = peakAbove / 1e6;
  state.counters["peak_to_file"] = static_cast<double>(peakAbove) / fileBytes;
  state.counters["read_ms"] = 1e3 * readSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_read"] = seconds / readSeconds;
  state.counters["us_per_point"] =
      1e6 * seconds / (static_cast<double>(state.iterations()) * static_cast<double>(points));
}
BENCHMARK(BM_ReadAndFitNoisySweep)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
