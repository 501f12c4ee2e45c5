// A catalogue of 20 000 entries of six values loaded by the catalogue's
// rules, next to the check of its text alone in the same run (the part of a
// load that reads no value). Figures: docs/performance.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "load_catalogue.h"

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

}  // namespace
}  // namespace xtal

BENCHMARK_MAIN();
