// Setting up a new instance.
//   MakeCompo: the symbol geometry and kind name of one component record /
//              the same field writes made directly
#include <benchmark/benchmark.h>

#include "against_floor.h"
#include "component_record.h"
#include "plugin_exports.h"

namespace {

void MakeCompo(benchmark::State& state) {
  auto* makeCompo = hxtest::pluginExport<hxtest::MakeCompoFn>("MakeCompo");
  hxtest::HostArrayMemory components(hxtest::TCompoRec::size, 1);
  std::byte* record = components.record(0);
  hxbench::againstFloor(
      state, 1000, hxbench::FloorUnit::Nanoseconds,
      [&] {
        hxtest::putSymbolGeometry(record);
        hxtest::putKindName(record);
        benchmark::ClobberMemory();
      },
      [&] { makeCompo(0, 0, components.variable(), 0, 0, 0, 9); });
}
BENCHMARK(MakeCompo)->UseManualTime()->Iterations(2000);

}  // namespace
