// The decimal reader next to its floor in the same run: std::from_chars on
// the same texts, which checks no form and copies nothing. Figures:
// docs/performance.md.
//   Utf8:  the numbers of a measured sweep, as the sweep readers meet them
//   Utf16: catalogue values as UTF-16, as the catalogue's rules meet them
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include "text/decimal_number.h"

namespace xtal {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Numbers as sweep files and catalogues write them.
std::vector<std::string> numbers() {
  std::vector<std::string> out;
  for (int i = 0; i < 4000; ++i) {
    out.push_back(std::to_string(9990000 + 7 * i) + ".125");
    out.push_back("-" + std::to_string(i % 97) + ".5e-3");
    out.push_back(std::to_string(0.0102 + i * 1e-9));
    out.push_back(std::to_string(i) + "e-15");
  }
  return out;
}

template <typename Floor, typename Reader>
void againstFloor(benchmark::State& state, Floor&& floor, Reader&& reader) {
  double floorSeconds = 0, readerSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(floor());
    floorSeconds += secondsSince(start);
    start = Clock::now();
    benchmark::DoNotOptimize(reader());
    const double one = secondsSince(start);
    readerSeconds += one;
    state.SetIterationTime(one);
  }
  state.counters["floor_us"] = 1e6 * floorSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_floor"] = readerSeconds / floorSeconds;
}

double fromChars(const char* first, const char* last) {
  double value = 0;
  std::from_chars(first, last, value);
  return value;
}

void Utf8(benchmark::State& state) {
  const std::vector<std::string> texts = numbers();
  againstFloor(
      state,
      [&] {
        double sum = 0;
        for (const std::string& text : texts)
          sum += fromChars(text.data(), text.data() + text.size());
        return sum;
      },
      [&] {
        double sum = 0;
        for (const std::string& text : texts) sum += readDecimal(std::string_view(text)).value;
        return sum;
      });
}
BENCHMARK(Utf8)->UseManualTime()->Unit(benchmark::kMicrosecond);

void Utf16(benchmark::State& state) {
  std::vector<std::u16string> texts;
  for (const std::string& text : numbers()) texts.emplace_back(text.begin(), text.end());
  againstFloor(
      state,
      [&] {
        double sum = 0;
        char ascii[64];
        for (const std::u16string& text : texts) {
          for (std::size_t i = 0; i < text.size(); ++i) ascii[i] = static_cast<char>(text[i]);
          sum += fromChars(ascii, ascii + text.size());
        }
        return sum;
      },
      [&] {
        double sum = 0;
        for (const std::u16string& text : texts)
          sum += readDecimal(std::u16string_view(text)).value;
        return sum;
      });
}
BENCHMARK(Utf16)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace xtal

BENCHMARK_MAIN();
