// check-catalogue: every entry of a catalogue file checked for what the
// plug-in needs (a name that lists as one token, four positive numeric fields
// R1, C1, C0, L1) before a simulator meets it.
#include <cmath>
#include <cstdio>

#include "commands.h"
#include "text.h"

namespace xtalhost {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kValueFields = 4;
constexpr std::size_t kLongestName = 255;  // the plug-in's name buffer
const char* const kFieldNames[kValueFields] = {"R1", "C1", "C0", "L1"};
const char* const kFieldUnits[kValueFields] = {"Ω", "F", "F", "H"};

std::vector<std::string> faults(const std::wstring& name, int given,
                                const std::vector<double>& values) {
  std::vector<std::string> found;
  if (name.find(L';') != std::wstring::npos) {
    found.push_back("the name contains \";\": the listing would split it in two");
  }
  if (name.size() > kLongestName) {
    found.push_back("the name has " + std::to_string(name.size()) +
                    " characters: the listing cuts it at 255");
  }
  if (given < kValueFields) {
    found.push_back("gives " + std::to_string(given) + " of the numeric fields R1, C1, C0, L1");
  }
  for (std::size_t i = 0; i < values.size() && i < kValueFields; ++i) {
    if (!(values[i] > 0.0) || !std::isfinite(values[i])) {
      found.push_back(std::string(kFieldNames[i]) + " = " + engineering(values[i], kFieldUnits[i]) +
                      " is not a positive value");
    }
  }
  return found;
}

}  // namespace

int checkCatalogue(Host& host) {
  const Options& options = host.options();
  Catalogue catalogue(host.catalogueLibrary(), options.catalogueFile);
  std::printf("Catalogue %s: %d entries, %d numeric fields each\n",
              utf8(options.catalogueFile).c_str(), catalogue.records(), catalogue.numericFields());
  int unusable = 0;
  for (int record = 1; record <= catalogue.records(); ++record) {
    const std::wstring name = catalogue.name(record);
    const std::vector<double> values = catalogue.numbers(record);
    const std::vector<std::string> found = faults(name, catalogue.givenFields(record), values);
    std::printf("%3d  %s\n", record, utf8(name).c_str());
    if (!found.empty()) {
      ++unusable;
      for (const std::string& fault : found) std::printf("     UNUSABLE: %s\n", fault.c_str());
      continue;
    }
    const double r1 = values[0], c1 = values[1], c0 = values[2], l1 = values[3];
    const double fs = 1.0 / (2.0 * kPi * std::sqrt(l1 * c1));
    std::printf("     R1 %s  C1 %s  C0 %s  L1 %s\n", engineering(r1, "Ω").c_str(),
                engineering(c1, "F").c_str(), engineering(c0, "F").c_str(),
                engineering(l1, "H").c_str());
    std::printf("     fs %.3f Hz  fp %.3f Hz  Q %.0f\n", fs, fs * std::sqrt(1.0 + c1 / c0),
                2.0 * kPi * fs * l1 / r1);
  }
  std::printf("%d of %d entries unusable\n", unusable, catalogue.records());
  return unusable == 0 ? 0 : 1;
}

}  // namespace xtalhost
