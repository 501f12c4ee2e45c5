// InitParCompo against its floor: the catalogue bracket and the 20 cell
// conversions that every call makes, called directly on the same doubles
// (goal <= 1.3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "against_floor.h"
#include "element_call.h"
#include "library_doubles.h"

namespace {

using hxtest::BuiltLibrary;
using hxtest::CatalogueDouble;
using hxtest::ElementCall;

using StrHepToFloatFn = double(const char16_t* cell);

constexpr int kBatch = 100;

// The catalogue double logs every call; starting each batch from a fresh
// catalogue keeps its log short.
void freshCatalogue(CatalogueDouble& catalogue) {
  catalogue.reset();
  catalogue.addRecord(u"Xtal 4 MHz", {80.0, 15e-15, 4e-12, 0.1055});
  catalogue.addRecord(u"Xtal 10 MHz", {10.0, 25e-15, 6e-12, 2.533e-3, 1e7});
}

void InitParCompo(benchmark::State& state) {
  hxtest::bindStandardDoubles(0);
  CatalogueDouble& catalogue = CatalogueDouble::get();

  // One instance on catalogue entry 1 at 10 %, all 20 cells holding numbers.
  ElementCall call;
  call.setCatalogIndex(0, 1);
  call.setCell(0, 0, u"10");
  for (std::size_t cell = 1; cell < 20; ++cell) call.setCell(0, cell, u"1.5e-3");

  const hxbench::DirectCatalogue catalg;
  const BuiltLibrary numconv("numconv");
  auto* strHepToFloat = numconv.function<StrHepToFloatFn>("StrHepToFloat");
  std::vector<double> values(5);
  const std::byte* cells = call.component(0) + hxtest::TCompoRec::paramText.offset;

  bool allTrue = true;
  hxbench::againstFloor(
      state, kBatch, hxbench::FloorUnit::Nanoseconds, "floor",
      [&] {
        benchmark::DoNotOptimize(hxbench::elementValuesDirectly<char16_t>(
            catalg, strHepToFloat, cells, hxtest::TCompoRec::paramText.unitSize, 2, values));
        benchmark::DoNotOptimize(values.data());
      },
      [&] {
        call.elementIndex = 0;
        call.idCounter = 0;
        allTrue &= call(0) == 1;
      },
      [&] { freshCatalogue(catalogue); });
  if (!allTrue) state.SkipWithError("InitParCompo answered false");
}
BENCHMARK(InitParCompo)->UseManualTime()->Iterations(5000);

}  // namespace
