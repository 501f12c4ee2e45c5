// InitParCompo against its floor: the catalogue bracket and the 20 cell
// conversions that every call makes, called directly on the same doubles.
// One iteration is a batch of plug-in calls and a batch of floor calls;
// "ratio" is the plug-in's time per call over the floor's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "element_call.h"
#include "host_libraries.h"

namespace {

using hxtest::CatalogueDouble;
using hxtest::ElementCall;
using hxtest::Library;

using LoadDBFn = std::int32_t(const char16_t*, std::int32_t*);
using ReadNumDBFn = void(std::int32_t, double*, std::int64_t);
using CloseDBFn = void();
using StrHepToFloatFn = double(const void*);

constexpr int kBatch = 100;

// The catalogue double logs every call; starting each batch from a fresh
// catalogue keeps its log short.
void freshCatalogue(CatalogueDouble& catalogue) {
  catalogue.reset();
  catalogue.addRecord(u"Xtal 4 MHz", {80.0, 15e-15, 4e-12, 0.1055});
  catalogue.addRecord(u"Xtal 10 MHz", {10.0, 25e-15, 6e-12, 2.533e-3, 1e7});
}

void InitParCompoAgainstFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  hxtest::bindStandardDoubles(0);
  CatalogueDouble& catalogue = CatalogueDouble::get();

  // One instance on catalogue entry 1 at 10 %, all 20 cells holding numbers.
  ElementCall call;
  call.setCatalogIndex(0, 1);
  call.setCell(0, 0, u"10");
  for (std::size_t cell = 1; cell < 20; ++cell) call.setCell(0, cell, u"1.5e-3");

  const Library catalg("catalg");
  const Library numconv("numconv");
  auto* loadDB = catalg.function<LoadDBFn>("LoadDB");
  auto* readNumDB = catalg.function<ReadNumDBFn>("ReadNumDB");
  auto* closeDB = catalg.function<CloseDBFn>("CloseDB");
  auto* strHepToFloat = numconv.function<StrHepToFloatFn>("StrHepToFloat");
  std::vector<double> values(5);
  const std::byte* cells = call.component(0) + hxtest::kCompoParamText;

  Clock::duration pluginTime{}, floorTime{};
  bool allTrue = true;
  for (auto _ : state) {
    freshCatalogue(catalogue);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      call.elementIndex = 0;
      call.idCounter = 0;
      allTrue &= call(0) == 1;
    }
    const Clock::time_point pluginEnd = Clock::now();

    freshCatalogue(catalogue);
    const Clock::time_point floorStart = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      double sum = 0;
      for (std::size_t cell = 0; cell < 20; ++cell) {
        sum += strHepToFloat(cells + hxtest::kParamCellSize * cell);
      }
      std::int32_t fieldCount = 0;
      benchmark::DoNotOptimize(loadDB(u"DBXtal.xml", &fieldCount));
      values.resize(static_cast<std::size_t>(fieldCount));
      readNumDB(2, values.data(), fieldCount - 1);
      closeDB();
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(values.data());
    }
    const Clock::time_point floorEnd = Clock::now();

    pluginTime += pluginEnd - start;
    floorTime += floorEnd - floorStart;
  }
  if (!allTrue) state.SkipWithError("InitParCompo answered false");

  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["plugin_ns"] =
      std::chrono::duration<double, std::nano>(pluginTime).count() / calls;
  state.counters["floor_ns"] = std::chrono::duration<double, std::nano>(floorTime).count() / calls;
  state.counters["ratio"] = std::chrono::duration<double>(pluginTime).count() /
                            std::chrono::duration<double>(floorTime).count();
}
BENCHMARK(InitParCompoAgainstFloor);

}  // namespace
