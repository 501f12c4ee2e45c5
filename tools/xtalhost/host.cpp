/*
 * Opens the two libraries when the host is built and fails there if the catalogue does not read;
 * the plug-in itself waits until something first asks for it. The listing and the entry names go
 * through the same accessor, so either may trigger that loading.
 */
#include "host.h"

#include <cmath>
#include <cstdio>

#include "text.h"

namespace xtalhost {
namespace {

constexpr int kListingUnits = 300000;

}  // namespace

Host::Host(const Options& options)
    : options_(options),
      catalg_(options.catalg, "the catalogue library"),
      numconv_(options.numconv, "the value-conversion library") {
  if (!options.catalogue.empty()) setCatalogueFolder(catalg_, options.catalogue);
  // Built only to see whether the catalogue reads, then dropped. It has to follow the folder
  // setting above.
  Catalogue check(catalg_, options.catalogueFile);
}

Plugin& Host::plugin() {
  if (plugin_ != nullptr) return *plugin_;
  plugin_ = std::make_unique<Plugin>(options_.plugin);
  reports_ = std::make_unique<ReportWindow>();
  // Table and window are members, so they outlast this call that hands them to the plug-in.
  modules_ = moduleTable({{L"catalg.dll", catalg_.handle()}, {L"numconv.dll", numconv_.handle()}});
  // A console host has no application window of its own.
  plugin_->PElectro(0, reports_->handle(), options_.language, modules_->variable());
  return *plugin_;
}

std::wstring Host::listing() {
  TextBuffer text(kListingUnits);
  plugin().GetCompo(text.data(), text.capacity(), options_.language, 0);
  return text.text();
}

std::vector<std::wstring> Host::entries() {
  std::vector<std::wstring> names;
  for (const std::wstring& token : fields(listing())) {
    if (!token.empty() && token[0] == L'I') names.push_back(token.substr(1));
  }
  return names;
}

std::string engineering(double value, const char* unit, int digits) {
  static const char* const prefixes[] = {"f", "p", "n", "µ", "m", "", "k", "M", "G", "T"};
  int group = value == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::abs(value)) / 3.0));
  // Clamped to the prefix table: 2.7e-14 gives group -5 and "27 f", while 1e-18 would be group -6
  // and becomes "0.001 f".
  group = std::max(-5, std::min(4, group));
  char text[64];
  std::snprintf(text, sizeof text, "%.*g %s%s", digits, value / std::pow(1000.0, group),
                prefixes[group + 5], unit);
  return text;
}

}  // namespace xtalhost
