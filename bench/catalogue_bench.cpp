// The catalogue listing and the print lines, each against its floor measured
// in the same run: the counters are the ratios.
//   GetCompo/n:       GetCompo of n entries / the same ReadPCharDB calls and
//                     appends made directly (goal <= 1.3)
//   GetCompoScaling:  GetCompo of 10 000 entries / of 1 000 (goal <= 11)
//   PrintCompoLine/n: one PrintCompo call for the last entry's line / one
//                     GetCompo of the same catalogue (goal <= 1.3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host_libraries.h"
#include "plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using ReadPCharDBFn = void(std::int32_t recordNo, std::int32_t fieldNo, char16_t* buffer);

constexpr int kMostEntries = 10000;
constexpr std::int32_t kListingCapacity = 300000;  // holds every listing measured here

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

// The floor of a listing: the heading, then ReadPCharDB and the appends of
// "I" + name + ";" with a running length, straight into the buffer.
std::size_t listDirectly(ReadPCharDBFn* readPCharDB, int entries, char16_t* dest,
                         std::size_t capacity) {
  std::size_t length = 0;
  const auto append = [&](const char16_t* text, std::size_t count) {
    count = std::min(count, capacity - 1 - length);
    std::memcpy(dest + length, text, count * sizeof(char16_t));
    length += count;
    dest[length] = 0;
  };
  append(u"PQuartz;", 8);
  char16_t name[256];
  for (std::int32_t record = 1; record <= entries; ++record) {
    readPCharDB(record, 1, name);
    name[255] = 0;
    append(u"I", 1);
    append(name, std::char_traits<char16_t>::length(name));
    append(u";", 1);
  }
  return length;
}

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

void GetCompo(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
  const hxtest::Library library("catalg");
  auto* readPCharDB = library.function<ReadPCharDBFn>("ReadPCharDB");
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  std::vector<char16_t> dest(kListingCapacity);
  double floor = 0, measured = 0;
  for (auto _ : state) {
    catalogue.clearLog();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(listDirectly(readPCharDB, entries, dest.data(), dest.size()));
    const auto floorEnd = Clock::now();
    catalogue.clearLog();
    const auto subjectStart = Clock::now();
    getCompo(dest.data(), kListingCapacity, 9, 0);
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    floor += seconds(floorEnd - start);
    measured += seconds(end - subjectStart);
    state.SetIterationTime(seconds(end - subjectStart));
  }
  state.counters["floor_us"] = 1e6 * floor / static_cast<double>(state.iterations());
  state.counters["ratio_to_floor"] = measured / floor;
}
BENCHMARK(GetCompo)->Arg(1000)->Arg(kMostEntries)->UseManualTime()->Unit(benchmark::kMicrosecond);

void GetCompoScaling(benchmark::State& state) {
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  std::vector<char16_t> dest(kListingCapacity);
  const auto timeListing = [&](int entries) {
    hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
    (void)catalogue;
    const auto start = Clock::now();
    getCompo(dest.data(), kListingCapacity, 9, 0);
    benchmark::ClobberMemory();
    return seconds(Clock::now() - start);
  };
  double small = 0, large = 0;
  for (auto _ : state) {
    small += timeListing(1000);
    const double one = timeListing(kMostEntries);
    large += one;
    state.SetIterationTime(one);
  }
  state.counters["ratio_10000_to_1000"] = large / small;
}
BENCHMARK(GetCompoScaling)->UseManualTime()->Unit(benchmark::kMicrosecond);

void PrintCompoLine(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  hxtest::CatalogueDouble& catalogue = catalogueOf(entries);
  auto* getCompo = hxtest::pluginExport<hxtest::GetCompoFn>("GetCompo");
  auto* printCompo = hxtest::pluginExport<hxtest::PrintCompoFn>("PrintCompo");
  std::vector<char16_t> listing(kListingCapacity);
  char16_t line[256];
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0;
  double floor = 0, measured = 0;
  for (auto _ : state) {
    catalogue.clearLog();
    const auto start = Clock::now();
    getCompo(listing.data(), kListingCapacity, 9, 0);
    benchmark::ClobberMemory();
    const auto floorEnd = Clock::now();
    catalogue.clearLog();
    const auto subjectStart = Clock::now();
    // The last entry's line: the split runs over the whole listing.
    printCompo(0, line, 256, entries, 9, 0, &numberA, &numberB, &done);
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    floor += seconds(floorEnd - start);
    measured += seconds(end - subjectStart);
    state.SetIterationTime(seconds(end - subjectStart));
  }
  if (done != 0) state.SkipWithError("the last entry's line was not printed");
  state.counters["ratio_to_GetCompo"] = measured / floor;
}
BENCHMARK(PrintCompoLine)
    ->Arg(1000)
    ->Arg(kMostEntries)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
