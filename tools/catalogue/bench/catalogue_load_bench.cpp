// A catalogue of 20 000 entries of six values loaded by the catalogue's
// rules, next to the check of its text alone in the same run (the part of a
// load that reads no value); and what the checked text, its characters and
// the markup around the elements read before the XML reader, costs a load of
// 100 000 entries with and without comments. Figures: docs/performance.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "catalogue/load_catalogue.h"

namespace xtal {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string catalogueText(int entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
  for (const char* field : {"R1", "C1", "C0", "L1", "Fnom", "CL"}) {
    text += std::string("  <field name=\"") + field + "\"/>\n";
  }
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    text += "  <entry name=\"HC49U-" + n + "\" source=\"bench\"><R1>" + std::to_string(8 + i % 40) +
            ".5</R1><C1>2.7" + n + "e-14</C1><C0>5.57e-12</C0><L1>0.0147" + n +
            "</L1><Fnom>8000000</Fnom><CL>1.8e-11</CL></entry>\n";
  }
  return text + "</catalogue>\n";
}

void LoadCatalogue(benchmark::State& state) {
  const std::string bytes = catalogueText(20000);
  double checkSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(checkCatalogueText(bytes).utf8().size());
    checkSeconds += secondsSince(start);
    start = Clock::now();
    const Catalogue catalogue = loadCatalogue(bytes);
    const double one = secondsSince(start);
    benchmark::DoNotOptimize(catalogue.size());
    loadSeconds += one;
    state.SetIterationTime(one);
  }
  state.counters["text_check_ms"] = 1e3 * checkSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_text_check"] = loadSeconds / checkSeconds;
}
BENCHMARK(LoadCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 000 entries in the sample's format, as the Windows timing writes them,
// with a comment of one line before each when `commented`.
std::string largeCatalogue(bool commented) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
      "  <field name=\"R1\" unit=\"ohm\"/>\n  <field name=\"C1\" unit=\"F\"/>\n"
      "  <field name=\"C0\" unit=\"F\"/>\n  <field name=\"L1\" unit=\"H\"/>\n";
  for (int entry = 1; entry <= 100000; ++entry) {
    const std::string name = "HC49U-" + std::to_string(100000 + entry);
    if (commented) xml += "  <!-- " + name + ": datasheet figures, typical -->\n";
    xml += "  <entry name=\"" + name +
           "\"><R1>8</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.0147</L1></entry>\n";
  }
  return xml + "</catalogue>\n";
}

// The iteration time is the checked text's; the whole load is the floor.
void CheckedTextOfALargeCatalogue(benchmark::State& state) {
  const std::string bytes = largeCatalogue(state.range(0) != 0);
  double checkSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(checkCatalogueText(bytes).utf8().size());
    const double check = secondsSince(start);
    checkSeconds += check;
    start = Clock::now();
    benchmark::DoNotOptimize(loadCatalogue(bytes).size());
    loadSeconds += secondsSince(start);
    state.SetIterationTime(check);
  }
  state.counters["load_ms"] = 1e3 * loadSeconds / static_cast<double>(state.iterations());
  state.counters["share_of_load"] = checkSeconds / loadSeconds;
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(CheckedTextOfALargeCatalogue)
    ->ArgName("commented")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace xtal

BENCHMARK_MAIN();
