// The host's own part of each Monte Carlo run: finding fs and fp of one
// expansion. The fine logarithmic scan it used before (a ratio of 1 + 1e-5
// per step, over the window a run at 5 % tolerance could reach: fs (1 - t) /
// (1 + t) - 0.1 % to fp (1 + t) / (1 - t) + 0.1 %) is measured next to the
// converging search it uses now, on the same circuits in the same run.
#include <benchmark/benchmark.h>

#include "xtalhost/circuit/circuit.h"
#include "xtalhost/circuit/resonance.h"

namespace xtalhost {
namespace {

struct NamedCrystal {
  const char* name;
  xtal::Crystal crystal;  // R1, L1, C1, C0
};

const NamedCrystal kCrystals[] = {
    {"8 MHz HC-49", {8, 0.0147, 2.7e-14, 5.57e-12}},
    {"32.768 kHz tuning fork", {35000, 6741.866, 3.5e-15, 1.6e-12}},
    {"24 MHz third overtone", {24, 0.01465874, 3e-15, 5.57e-12}},
};

// The crystal's four element records as the plug-in links them, decoded.
Circuit circuitOf(const NamedCrystal& named) {
  const xtal::Crystal& crystal = named.crystal;
  HostArray array(TElemRec::size, 4);
  struct Row {
    ElementKind kind;
    int id;
    double value;
    int pins[2], links[2], sides[2];
  };
  const Row rows[] = {
      {ElementKind::Capacitor, 1, crystal.c0F, {0, 1}, {2, 4}, {0, 1}},
      {ElementKind::Resistor, 2, crystal.r1Ohm, {-1, -1}, {1, 3}, {0, 0}},
      {ElementKind::Inductor, 3, crystal.l1H, {-1, -1}, {2, 4}, {1, 0}},
      {ElementKind::Capacitor, 4, crystal.c1F, {-1, -1}, {3, 1}, {1, 1}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    std::byte* record = array.record(i);
    put(record, TElemRec::marker, kElementMarker);
    put(record, TElemRec::kind, static_cast<std::uint16_t>(rows[i].kind));
    put(record, TElemRec::id, static_cast<std::uint16_t>(rows[i].id));
    put(record, TElemRec::terminalCount, std::uint16_t{2});
    for (std::size_t t = 0; t < 2; ++t) {
      put(record, TElemRec::terminal[t].marker, kElementMarker);
      put(record, TElemRec::terminal[t].pin, static_cast<std::int16_t>(rows[i].pins[t]));
      put(record, TElemRec::terminal[t].linkId, static_cast<std::uint16_t>(rows[i].links[t]));
      put(record, TElemRec::terminal[t].linkSide, static_cast<std::uint8_t>(rows[i].sides[t]));
    }
    put(record, TElemRec::values.unit(0), rows[i].value);
  }
  return decodeElements(array, 0, 3);
}

void scan(benchmark::State& state) {
  const Circuit circuit = circuitOf(kCrystals[state.range(0)]);
  const Resonance exact = *closedForm(circuit);
  constexpr double t = 0.05;
  const double low = exact.fs * (1.0 - t) / (1.0 + t) * 0.999;
  const double high = exact.fp * (1.0 + t) / (1.0 - t) * 1.001;
  for (auto _ : state) benchmark::DoNotOptimize(scanResonance(circuit, low, high));
  state.SetLabel(std::string("before, fine scan: ") + kCrystals[state.range(0)].name);
}

void search(benchmark::State& state) {
  const Circuit circuit = circuitOf(kCrystals[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(findResonance(circuit));
  state.SetLabel(std::string("after, converging search: ") + kCrystals[state.range(0)].name);
}

BENCHMARK(scan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(search)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace xtalhost

BENCHMARK_MAIN();
