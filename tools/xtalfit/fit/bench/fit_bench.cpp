// How long a fit takes: one fit of the measured 6 401-point sweep (without
// phase) and of a synthetic sweep of the same length (with phase), each next
// to its floor, one evaluation of the model over the sweep. Many files at
// once: xtalfit_batch_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "fit.h"
#include "read_sweep.h"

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

}  // namespace

BENCHMARK_MAIN();
