// The oscillator check's own part of a command: the whole exact analysis of
// one expansion (the critical point and the pole followed to gm), and the
// critical point alone, which is what each Monte Carlo run needs. The floor
// beside them is one evaluation of the loop's transimpedance, of which a
// search makes a few dozen.
#include <benchmark/benchmark.h>

#include <cmath>

#include "crystal/pi.h"
#include "oscillator/oscillation.h"

namespace xtal::oscillator {
namespace {

struct Case {
  const char* name;
  double r1, l1, c1, c0, cl, rf, gm;
};

const Case kCases[] = {
    {"8 MHz HC-49, 2.2 pF, Rf 1 MOhm, gm 1 mA/V", 8, 0.0147, 2.7e-14, 5.57e-12, 2.2e-12, 1e6, 1e-3},
    {"32.768 kHz fork, 18 pF, Rf 10 MOhm, gm 10 uA/V", 35000, 6741.866, 3.5e-15, 1.6e-12, 18e-12,
     10e6, 1e-5},
};

struct Prepared {
  PierceNetwork network;
  SearchWindow window;
};

Prepared prepare(const Case& c) {
  const PierceCircuit circuit{c.gm, std::nullopt, c.rf, 0.0, 3e-12, c.cl, c.cl};
  const double fs = 1.0 / (kTwoPi * std::sqrt(c.l1 * c.c1));
  const double bandwidth = c.r1 / (kTwoPi * c.l1);
  const double load = loadCapacitanceF(circuit);
  return {PierceNetwork(butterworthVanDyke(c.r1, c.l1, c.c1, c.c0), circuit),
          {fs * std::sqrt(1.0 + c.c1 / (c.c0 + load)), bandwidth / 2.0,
           fs * std::sqrt(1.0 + c.c1 / c.c0) - fs + 10.0 * bandwidth}};
}

void wholeAnalysis(benchmark::State& state) {
  const Prepared p = prepare(kCases[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(analyse(p.network, p.window));
  state.SetLabel(std::string("analyse: ") + kCases[state.range(0)].name);
}

void criticalPointOnly(benchmark::State& state) {
  const Prepared p = prepare(kCases[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(criticalPoint(p.network, p.window));
  state.SetLabel(std::string("criticalPoint (one Monte Carlo run): ") +
                 kCases[state.range(0)].name);
}

void oneEvaluation(benchmark::State& state) {
  const Prepared p = prepare(kCases[state.range(0)]);
  const Complex s(0.0, kTwoPi * p.window.nearHz);
  for (auto _ : state) benchmark::DoNotOptimize(p.network.requiredGain(s));
  state.SetLabel(std::string("floor, one -1/Z_AB(s) and its derivative: ") +
                 kCases[state.range(0)].name);
}

BENCHMARK(wholeAnalysis)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(criticalPointOnly)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(oneEvaluation)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace xtal::oscillator

BENCHMARK_MAIN();
