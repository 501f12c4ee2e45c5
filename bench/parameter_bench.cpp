// The tolerance parameter's descriptor and check.
//   GetValCompo:     the descriptor / the same three appends made directly
//   CtlValCompo/typ: the check of a typical parameter text, "10;", in a host
//                    buffer of 256 units (goal: under 1 us a call)
#include <benchmark/benchmark.h>

#include "against_floor.h"
#include "plugin_exports.h"

namespace {

using hxbench::againstFloor;
using hxbench::FloorUnit;

constexpr std::int32_t kTextCapacity = 256;

void GetValCompo(benchmark::State& state) {
  auto* getValCompo = hxtest::pluginExport<hxtest::GetValCompoFn>("GetValCompo");
  char16_t dest[kTextCapacity];
  againstFloor(
      state, 1000, FloorUnit::Nanoseconds,
      [&] { benchmark::DoNotOptimize(hxbench::descriptorDirectly(dest, kTextCapacity)); },
      [&] { getValCompo(dest, kTextCapacity, 0, 9); });
}
BENCHMARK(GetValCompo)->UseManualTime()->Iterations(2000);

void CtlValCompo(benchmark::State& state) {
  auto* ctlValCompo = hxtest::pluginExport<hxtest::CtlValCompoFn>("CtlValCompo");
  // The check leaves a valid text as it is, so every call sees the same input.
  char16_t text[kTextCapacity] = u"10;";
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    state.SetIterationTime(
        hxbench::timeCalls(kBatch, [&] { ctlValCompo(text, kTextCapacity, 0, 9); }) / kBatch);
  }
  if (std::u16string(text) != u"10;") state.SkipWithError("the check changed a valid text");
}
BENCHMARK(CtlValCompo)->Name("CtlValCompo/typical")->UseManualTime()->Iterations(2000);

}  // namespace
