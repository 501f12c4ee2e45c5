// simulate: one crystal instance placed, expanded by the plug-in into its
// element records, and solved.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <numeric>

#include "circuit_files.h"
#include "commands.h"
#include "host_error.h"
#include "text.h"

namespace xtalhost {
namespace {

constexpr std::uint32_t kInstanceIdent = 1;

// The listing position (from 0) of an entry given by name or by number from 1.
int entryIndex(Host& host, const std::wstring& entry) {
  const std::vector<std::wstring> names = host.entries();
  const auto named = std::find(names.begin(), names.end(), entry);
  if (named != names.end()) return static_cast<int>(named - names.begin());
  wchar_t* end = nullptr;
  const long number = std::wcstol(entry.c_str(), &end, 10);
  if (!entry.empty() && *end == 0 && number >= 1 && number <= static_cast<long>(names.size())) {
    return static_cast<int>(number - 1);
  }
  throw HostError("no catalogue entry \"" + utf8(entry) + "\" (" + std::to_string(names.size()) +
                  " entries; describe lists them)");
}

// A placed instance: its record, on the catalogue entry asked for, with the
// checked tolerance in parameter cell 0.
class Instance {
 public:
  Instance(Host& host, int entry, const std::wstring& tolerance)
      : host_(host), components_(CompoRec::size, 1), owners_(OwnerRow::size, 1) {
    Plugin& plugin = host.plugin();
    const std::uint16_t language = host.options().language;
    writeAt(components_.record(0), CompoRec::ident, kInstanceIdent);
    writeAt(owners_.record(0), OwnerRow::ident, kInstanceIdent);
    plugin.MakeCompo(0, 0, components_.variable(), 0, 0, 0, language);
    // True only when the catalogue library lacks an entry point (reported).
    const bool missing =
        plugin.NumChgCompo(0, 0, 0, components_.variable(), owners_.variable(), 0, 1, 0, entry);
    if (missing || readAt<std::uint16_t>(components_.record(0), CompoRec::catalogIndex) != entry) {
      throw HostError("NumChgCompo did not move the instance to entry " +
                      std::to_string(entry + 1));
    }
    TextBuffer info(256);
    plugin.InfoCompo(0, 0, 0, components_.variable(), 0, 0, info.data(), info.capacity(), language);
    entryText_ = info.text();

    TextBuffer text(64, tolerance + L";");
    plugin.CtlValCompo(text.data(), text.capacity(), 0, language);
    checkedTolerance_ = text.text();
    const std::wstring cell = checkedTolerance_.substr(0, checkedTolerance_.find(L';'));
    for (std::size_t i = 0; i < cell.size() && i + 1 < CompoRec::paramCellSize / 2; ++i) {
      writeAt<std::uint16_t>(components_.record(0), CompoRec::paramText + 2 * i, cell[i]);
    }
    tolerancePercent_ = std::wcstod(cell.c_str(), nullptr);
    elements_ = std::make_unique<HostArray>(ElemRec::size,
                                            static_cast<std::size_t>(plugin.RInCompo(0, 0, 0, 0)));
  }

  const std::wstring& entryText() const { return entryText_; }
  const std::wstring& checkedTolerance() const { return checkedTolerance_; }
  double tolerancePercent() const { return tolerancePercent_; }

  // One expansion by InitParCompo into element records 0 on, with the id
  // counter starting at firstId, decoded into a circuit.
  Circuit expand(int firstId, int* lastId = nullptr) {
    std::uint16_t elementIndex = 0;
    std::uint16_t idCounter = static_cast<std::uint16_t>(firstId);
    const HepXtalBool written = host_.plugin().InitParCompo(
        0, 0, &elementIndex, components_.variable(), elements_->variable(), 0, &idCounter, 0,
        host_.options().language, nullptr, 0);
    if (written == 0) throw HostError("InitParCompo did not expand the instance");
    if (lastId != nullptr) *lastId = idCounter;
    return decodeElements(*elements_, 0, elementIndex);
  }

 private:
  Host& host_;
  HostArray components_;
  HostArray owners_;
  std::unique_ptr<HostArray> elements_;
  std::wstring entryText_;
  std::wstring checkedTolerance_;
  double tolerancePercent_ = 0.0;
};

void printElements(const Circuit& circuit) {
  std::printf("  %5s  %-10s %-14s %-10s %s\n", "id", "kind", "value", "terminal 1", "terminal 2");
  for (const Element& element : circuit.elements) {
    const std::string value = engineering(element.value, traits(element.kind).unit);
    std::printf("  %5d  %-10s %s %-10s %s\n", element.id, traits(element.kind).name,
                padded(value, 14).c_str(), nodeName(element.nodes[0]).c_str(),
                nodeName(element.nodes[1]).c_str());
  }
}

void printResonance(const Resonance& solved, const std::optional<Resonance>& exact) {
  std::printf("\n      %18s %18s %12s\n", "nodal solve", "closed form", "difference");
  auto row = [&](const char* name, double got, double expected, const char* unit) {
    std::printf("%-4s %17.3f%s", name, got, unit);
    if (exact) {
      std::printf(" %17.3f%s %+10.4f ppm", expected, unit, (got / expected - 1.0) * 1e6);
    }
    std::printf("\n");
  };
  row("fs", solved.fs, exact ? exact->fs : 0.0, " Hz");
  row("fp", solved.fp, exact ? exact->fp : 0.0, " Hz");
  row("Q", solved.q, exact ? exact->q : 0.0, "   ");
  if (!exact)
    std::printf("(the elements are not a crystal's equivalent circuit: no closed form)\n");
}

void printStatistics(const std::vector<double>& fs, double tolerance) {
  const auto [low, high] = std::minmax_element(fs.begin(), fs.end());
  const double mean = std::accumulate(fs.begin(), fs.end(), 0.0) / static_cast<double>(fs.size());
  double squares = 0.0;
  for (double f : fs) squares += (f - mean) * (f - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(fs.size()));
  std::printf("\nfs over %zu runs, tolerance %g %%\n", fs.size(), tolerance);
  std::printf("  min     %15.3f Hz  %+7.3f %%\n", *low, (*low / mean - 1.0) * 100.0);
  std::printf("  mean    %15.3f Hz\n", mean);
  std::printf("  max     %15.3f Hz  %+7.3f %%\n", *high, (*high / mean - 1.0) * 100.0);
  std::printf("  std dev %15.3f Hz  %7.3f %%\n", deviation, deviation / mean * 100.0);
  constexpr int kBins = 12, kWidth = 50;
  int counts[kBins] = {};
  const double span = *high - *low;
  for (double f : fs) {
    const int bin = span > 0.0 ? static_cast<int>((f - *low) / span * kBins) : 0;
    ++counts[std::min(bin, kBins - 1)];
  }
  const int most = *std::max_element(counts, counts + kBins);
  for (int bin = 0; bin < kBins; ++bin) {
    const double from = *low + span * bin / kBins;
    std::printf("  %s %5d %s\n", padded(engineering(from, "Hz", 5), 10).c_str(), counts[bin],
                std::string(static_cast<std::size_t>(counts[bin] * kWidth / most), '#').c_str());
  }
}

}  // namespace

int simulate(Host& host, const SimulateOptions& options) {
  const int entry = entryIndex(host, options.entry);
  Instance instance(host, entry, options.tolerance);
  std::printf("Instance         entry %d, \"%s\"\n", entry + 1, utf8(instance.entryText()).c_str());
  std::printf("Tolerance        \"%s;\" checked to \"%s\"\n", utf8(options.tolerance).c_str(),
              utf8(instance.checkedTolerance()).c_str());

  int lastId = 0;
  const Circuit circuit = instance.expand(options.firstId, &lastId);
  std::printf("Elements         %zu records, ids %d to %d, %d nodes\n", circuit.elements.size(),
              options.firstId + 1, lastId, circuit.nodeCount);
  printElements(circuit);
  const auto [low, high] = searchWindow(circuit);
  const Resonance resonance = findResonance(circuit, low, high);
  printResonance(resonance, closedForm(circuit));

  if (options.runs > 0) {
    // Each run moves fs by at most the tolerance either way from the first.
    const double t = std::min(instance.tolerancePercent() / 100.0, 0.5);
    const double from = resonance.fs * (1.0 - t) / (1.0 + t) * 0.999;
    const double to = resonance.fp * (1.0 + t) / (1.0 - t) * 1.001;
    std::vector<double> fs;
    for (int run = 0; run < options.runs; ++run) {
      fs.push_back(findResonance(instance.expand(options.firstId), from, to).fs);
    }
    printStatistics(fs, instance.tolerancePercent());
  }
  if (!options.sweep.empty()) {
    const int points = writeSweep(circuit, resonance, options.sweep);
    std::printf("\nSweep            %d points, |Z| and phase: %s\n", points,
                utf8(options.sweep).c_str());
  }
  if (!options.spice.empty()) {
    const std::string title = "HepXtal \"" + utf8(instance.entryText()) + "\" tolerance " +
                              utf8(instance.checkedTolerance());
    writeSpiceDeck(circuit, resonance, title, options.spice);
    std::printf("SPICE deck       %s\n", utf8(options.spice).c_str());
  }
  return 0;
}

}  // namespace xtalhost
