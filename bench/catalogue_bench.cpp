// The catalogue listing, the entry text and the print lines, each against its
// floor measured in the same run: the counters are the ratios.
//   GetCompo/n:       GetCompo of n entries / the same LoadDB, ReadPCharDB and
//                     CloseDB calls and appends made directly (goal <= 1.3)
//   GetCompoScaling:  GetCompo of 10 000 entries / of 1 000 (goal <= 11), next
//                     to the same ratio of the floor
//   InfoCompo/n:      the entry text of the last of n entries / the same
//                     LoadDB, ReadPCharDB and CloseDB calls and appends made
//                     directly
//   PrintCompoLine/n: one PrintCompo call for the last entry's line / one
//                     GetCompo of the same catalogue (goal <= 1.3)
//   EntryPointLookUp: one look-up of a catalogue entry point by name, which
//                     the plug-in makes at every use (no floor: a part of the
//                     plug-in's own cost)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "against_floor.h"
#include "catalogue_host.h"
#include "library_doubles.h"
#include "plugin_exports.h"

namespace {

using hxbench::againstFloor;
using hxbench::DirectCatalogue;
using hxbench::FloorUnit;

constexpr int kMostEntries = 10000;
constexpr std::int32_t kListingCapacity = 300000;  // holds every listing measured here
constexpr std::int32_t kLineCapacity = 256;

// The catalogue double, bound as "catalg.dll", holding kMostEntries records
// named like part numbers; LoadDB answers `entries` records.
hxtest::CatalogueDouble& catalogueOf(int entries) {
  static hxtest::CatalogueDouble& catalogue = []() -> hxtest::CatalogueDouble& {
    hxtest::CatalogueDouble& double_ = hxtest::CatalogueDouble::get();
    double_.reset();
    for (int i = 1; i <= kMostEntries; ++i) {
      const std::string number = std::to_string(100000 + i);
      double_.addRecord(u"HC49U-" + std::u16string(number.begin(), number.end()), {1, 2, 3, 4});
    }
    hxtest::bindPlugin(0, {{u"catalg.dll", double_.handle()}});
    return double_;
  }();
  catalogue.setCounts(entries, 4);
  catalogue.clearLog();
  return catalogue;
}

void GetCompo(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
  const DirectCatalogue direct;
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  std::vector<char16_t> dest(kListingCapacity);
  againstFloor(
      state, 1, FloorUnit::Microseconds, "floor",
      [&] { hxbench::listDirectly(direct, dest.data(), dest.size()); },
      [&] { getCompo(dest.data(), kListingCapacity, 9, 0); }, [&] { catalogue.clearLog(); });
}
BENCHMARK(GetCompo)->Arg(1000)->Arg(kMostEntries)->UseManualTime()->Unit(benchmark::kMicrosecond);

void GetCompoScaling(benchmark::State& state) {
  const DirectCatalogue direct;
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  std::vector<char16_t> dest(kListingCapacity);
  const auto timeListing = [&](int entries, bool directly) {
    catalogueOf(entries);
    return hxbench::timeCalls(1, [&] {
      if (directly) {
        hxbench::listDirectly(direct, dest.data(), dest.size());
      } else {
        getCompo(dest.data(), kListingCapacity, 9, 0);
      }
    });
  };
  double small = 0, large = 0, floorSmall = 0, floorLarge = 0;
  for (auto _ : state) {
    floorSmall += timeListing(1000, true);
    floorLarge += timeListing(kMostEntries, true);
    small += timeListing(1000, false);
    const double one = timeListing(kMostEntries, false);
    large += one;
    state.SetIterationTime(one);
  }
  state.counters["ratio_10000_to_1000"] = large / small;
  // The same for the floor: what the catalogue library and the memory give.
  state.counters["floor_ratio_10000_to_1000"] = floorLarge / floorSmall;
}
BENCHMARK(GetCompoScaling)->UseManualTime()->Unit(benchmark::kMicrosecond);

void InfoCompo(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
  const DirectCatalogue direct;
  auto* infoCompo = hxtest::pluginExport<hxtest::InfoCompoFn>("InfoCompo");
  // One placed instance on the last entry.
  hxtest::ComponentRecords components({{1, static_cast<std::uint16_t>(entries - 1)}});
  char16_t dest[kLineCapacity];
  againstFloor(
      state, 1000, FloorUnit::Nanoseconds, "floor",
      [&] { hxbench::entryTextDirectly(direct, entries, dest, kLineCapacity); },
      [&] { infoCompo(0, 0, 0, components.variable(), 0, 0, dest, kLineCapacity, 9); },
      [&] { catalogue.clearLog(); });
}
BENCHMARK(InfoCompo)->Arg(1000)->Arg(kMostEntries)->UseManualTime()->Iterations(500);

void PrintCompoLine(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  auto* printCompo = hxtest::pluginExport<hxtest::PrintCompoFn>("PrintCompo");
  std::vector<char16_t> listing(kListingCapacity);
  char16_t line[kLineCapacity];
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0;
  againstFloor(
      state, 1, FloorUnit::Microseconds, "GetCompo",
      [&] { getCompo(listing.data(), kListingCapacity, 9, 0); },
      // The last entry's line: the split runs over the whole listing.
      [&] { printCompo(0, line, kLineCapacity, entries, 9, 0, &numberA, &numberB, &done); },
      [&] { catalogue.clearLog(); });
  if (done != 0) state.SkipWithError("the last entry's line was not printed");
}
BENCHMARK(PrintCompoLine)
    ->Arg(1000)
    ->Arg(kMostEntries)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void EntryPointLookUp(benchmark::State& state) {
  const hxtest::BuiltLibrary library("catalg");
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    state.SetIterationTime(
        hxbench::timeCalls(kBatch, [&] { benchmark::DoNotOptimize(library.symbol("CloseDB")); }) /
        kBatch);
  }
}
BENCHMARK(EntryPointLookUp)->UseManualTime()->Iterations(2000);

}  // namespace
