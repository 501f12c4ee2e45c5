// check-catalogue: a catalogue file checked for what the plug-in needs and
// for figures no quartz crystal has, before a simulator meets them. The
// plug-in reads numeric fields 0 to 3 by position as R1, C1, C0 and L1; the
// optional fields Fnom and CL give the frequency the crystal is sold at and
// the load capacitance it is sold for.
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "catalogue/load_catalogue.h"
#include "crystal/catalogue_fields.h"
#include "crystal/crystal.h"
#include "crystal/plausibility.h"
#include "exit_status/exit_status.h"
#include "files/terminal.h"
#include "progress/progress.h"
#include "text/message_text.h"
#include "text/si_format.h"
#include "text/utf.h"
#include "xtalhost/circuit/circuit.h"
#include "xtalhost/commands/catalogue_source.h"
#include "xtalhost/commands/check_catalogue_result.h"
#include "xtalhost/commands/commands.h"

namespace xtalhost {
namespace {

using xtal::CrystalFigure;
using xtal::kCrystalFields;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kValueFields = static_cast<int>(xtal::kCrystalFieldCount);
constexpr std::size_t kLongestName = 255;  // the plug-in's name buffer
// The listing's heading token in English, "PQuartz;".
constexpr std::size_t kHeadingUnits = 8;

std::string figure(double value, int decimals = -1) {
  char text[40];
  // Fixed decimals only where they fit a line.
  if (decimals >= 0 && std::abs(value) < 1e12) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else {
    std::snprintf(text, sizeof text, "%.6g", value);
  }
  return text;
}

struct Layout {
  int nominal = -1;  // field number of Fnom, or -1
  int load = -1;     // field number of CL, or -1
};

std::vector<std::string> layoutFaults(const CatalogueSource& catalogue, Layout& layout) {
  std::vector<std::string> found;
  for (int field = 0; field < kValueFields; ++field) {
    const std::wstring name = field < catalogue.numericFields() ? catalogue.fieldName(field) : L"";
    if (xtal::utf8FromWide(name) != kCrystalFields[field].name) {
      found.push_back("numeric field " + std::to_string(field) + " is " +
                      (name.empty()
                           ? "not declared"
                           : "declared \"" + xtal::shown(xtal::utf8FromWide(name)) + "\"") +
                      ": the plug-in reads it by position as " + kCrystalFields[field].name);
    }
  }
  layout.nominal = catalogue.fieldNumber(L"Fnom");
  layout.load = catalogue.fieldNumber(L"CL");
  return found;
}

// What the entry's name and field count mean to the plug-in.
void checkName(const std::wstring& name, int given, int declared, CheckedEntry& entry) {
  if (name.find(L';') != std::wstring::npos) {
    entry.faults.push_back(
        {"unusable", "the name contains \";\": the listing would split it in two"});
  }
  if (name.size() > kLongestName) {
    entry.faults.push_back({"unusable", "the name has " + std::to_string(name.size()) +
                                            " characters: the listing cuts it at 255"});
  }
  if (given < declared) {
    entry.faults.push_back({given < kValueFields ? "unusable" : "implausible",
                            "gives " + std::to_string(given) + " of the " +
                                std::to_string(declared) + " numeric fields"});
  }
}

// Which fields the format could read; each one it could not is a fault of
// the entry.
std::vector<bool> readableFields(std::size_t count,
                                 const std::vector<CatalogueSource::Unread>& unread,
                                 CheckedEntry& entry) {
  std::vector<bool> readable(count, true);
  for (const CatalogueSource::Unread& value : unread) {
    entry.faults.push_back({"unreadable", value.fault});
    if (static_cast<std::size_t>(value.field) < readable.size()) readable[value.field] = false;
  }
  return readable;
}

// R1, C1, C0 and L1 as the plug-in reads them; whether they are all
// positive.
bool checkCrystalValues(const std::vector<double>& values, const std::vector<bool>& readable,
                        CheckedEntry& entry) {
  bool positive = true;
  for (int i = 0; i < kValueFields; ++i) {
    const double value = static_cast<std::size_t>(i) < values.size() ? values[i] : 0.0;
    entry.values[i] = value;
    if (static_cast<std::size_t>(i) < readable.size() && !readable[i]) {
      positive = false;
    } else if (!(value > 0.0) || !std::isfinite(value)) {
      positive = false;
      entry.faults.push_back({"unusable", std::string(kCrystalFields[i].name) + " = " +
                                              xtal::siText(value, kCrystalFields[i].unit, 6) +
                                              " is not a positive value"});
    }
  }
  return positive;
}

// Fnom and CL where declared and readable.
void checkNominalAndLoad(const std::vector<double>& values, const std::vector<bool>& readable,
                         const Layout& layout, CheckedEntry& entry) {
  auto judged = [&](int field) {
    return field >= 0 && (static_cast<std::size_t>(field) >= readable.size() || readable[field]);
  };
  auto optional = [&](int field) {
    return judged(field) && static_cast<std::size_t>(field) < values.size() ? values[field] : kNaN;
  };
  entry.nominal = optional(layout.nominal);
  entry.load = optional(layout.load);
  if (judged(layout.nominal) && !(entry.nominal > 0.0 && std::isfinite(entry.nominal))) {
    entry.faults.push_back(
        {"implausible", "Fnom = " + figure(entry.nominal) + " Hz is not a frequency"});
  }
  if (judged(layout.load) && !(entry.load >= 0.0 && std::isfinite(entry.load))) {
    entry.faults.push_back(
        {"implausible", "CL = " + figure(entry.load) + " F is not a load capacitance"});
  }
}

// R1, C1, C0 and L1 as the plug-in reads them, Fnom and CL where declared;
// whether the four values are all positive. A value the format cannot read
// is named as such, and not judged.
bool checkValues(const std::vector<double>& values,
                 const std::vector<CatalogueSource::Unread>& unread, const Layout& layout,
                 CheckedEntry& entry) {
  const std::vector<bool> readable = readableFields(values.size(), unread, entry);
  const bool positive = checkCrystalValues(values, readable, entry);
  checkNominalAndLoad(values, readable, layout, entry);
  return positive;
}

// fL with the entry's CL against its Fnom, where it gives both.
void checkNominal(const xtal::Crystal& crystal, CheckedEntry& entry) {
  const double nominal = entry.nominal, load = entry.load;
  if (!(nominal > 0.0 && std::isfinite(nominal) && load >= 0.0 && std::isfinite(load))) return;
  const double fL = xtal::loadResonanceHz(crystal, load);
  const double offset = xtal::ppmFrom(fL, nominal);
  entry.loadResonance = CheckedEntry::LoadResonance{fL, offset};
  if (!(std::abs(offset) <= kNominalOffsetPpm)) {
    entry.faults.push_back({"off nominal", "fL " + figure(fL) + " Hz is " + figure(offset) +
                                               " ppm from the nominal " + figure(nominal) +
                                               " Hz (more than " + figure(kNominalOffsetPpm, 0) +
                                               ")"});
  }
}

// The figures of four positive values against what a quartz crystal can be,
// and fL against Fnom.
void checkFigures(CheckedEntry& entry) {
  const xtal::Crystal crystal = xtal::crystalFromFields(entry.values);
  const double fs = xtal::seriesResonanceHz(crystal), fp = xtal::parallelResonanceHz(crystal);
  const double q = xtal::qualityFactor(crystal), ratio = crystal.c0F / crystal.c1F;
  entry.figures = CheckedEntry::Figures{fs, fp, q};
  auto outside = [](CrystalFigure figure) {
    return std::string(" lies outside ") + xtal::plausibleRange(figure).text;
  };
  if (!xtal::plausible(CrystalFigure::SeriesResonance, fs)) {
    entry.faults.push_back(
        {"implausible", "fs " + figure(fs) + " Hz" + outside(CrystalFigure::SeriesResonance)});
  }
  if (!xtal::plausible(CrystalFigure::QualityFactor, q)) {
    entry.faults.push_back(
        {"implausible", "Q " + figure(q) + outside(CrystalFigure::QualityFactor)});
  }
  if (!xtal::plausible(CrystalFigure::CapacitanceRatio, ratio) || !(fp > fs)) {
    entry.faults.push_back({"implausible", "C0/C1 = " + figure(ratio) +
                                               outside(CrystalFigure::CapacitanceRatio) + " (fp " +
                                               figure(fp) + " Hz)"});
  }
  if (xtal::plausible(CrystalFigure::SeriesResonance, fs) && fp > fs) checkNominal(crystal, entry);
}

// The listing the plug-in builds its print lines from: "PQuartz;" in English,
// then "I", the name cut to 255 units and ";" per entry, cut to
// kPrintListingUnits - 1 units.
struct ListingSize {
  std::size_t units = kHeadingUnits;
  int printable = 0;  // the last entry whose token ends within the cut
  void add(int record, std::size_t nameUnits) {
    units += std::min(nameUnits, kLongestName) + 2;
    if (units <= static_cast<std::size_t>(kPrintListingUnits - 1)) printable = record;
  }
};

// The records of each name as the listing shows it (cut to 255 units).
using NameRecords = std::unordered_map<std::wstring, std::vector<int>>;

// "entry 4", "entries 4 and 9", "entries 4, 9, 12 and 37 more": the others
// of a group, at most three by number.
std::string otherEntries(const std::vector<int>& records, int self) {
  std::vector<int> others;
  for (int record : records) {
    if (record != self) others.push_back(record);
  }
  constexpr std::size_t kNamed = 3;
  std::string text = others.size() == 1 ? "entry " : "entries ";
  for (std::size_t i = 0; i < others.size() && i < kNamed; ++i) {
    const bool last = i + 1 == others.size();
    text += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(others[i]);
  }
  if (others.size() > kNamed) text += " and " + std::to_string(others.size() - kNamed) + " more";
  return text;
}

// A name that more than one entry lists under: simulate refuses it, as a
// host that chooses by name cannot tell the entries apart.
void flagSharedNames(const NameRecords& names, CatalogueCheck& check) {
  for (const auto& [name, records] : names) {
    if (records.size() < 2) continue;
    for (int record : records) {
      check.entries[static_cast<std::size_t>(record - 1)].faults.push_back(
          {"ambiguous", "the name is also that of " + otherEntries(records, record) +
                            ": a choice by name cannot tell them apart"});
    }
  }
}

CheckedEntry checkEntry(const CatalogueSource& catalogue, const Layout& layout, int record,
                        ListingSize& listing, NameRecords& names) {
  CheckedEntry entry{};
  const std::wstring name = catalogue.name(record);
  listing.add(record, name.size());
  names[name.substr(0, kLongestName)].push_back(record);
  entry.number = record;
  entry.name = xtal::utf8FromWide(name);
  entry.source = xtal::utf8FromWide(catalogue.source(record));
  checkName(name, catalogue.givenFields(record), catalogue.numericFields(), entry);
  if (checkValues(catalogue.numbers(record), catalogue.unread(record), layout, entry)) {
    checkFigures(entry);
  }
  return entry;
}

// The limits of the host's records and of the plug-in's print lines.
void checkHostLimits(int records, const ListingSize& listing, CatalogueCheck& check) {
  if (listing.printable < records) {
    check.catalogueFaults.push_back(
        "the listing takes " + std::to_string(listing.units) +
        " units in English: the plug-in's print lines stop after entry " +
        std::to_string(listing.printable) + " of " + std::to_string(records) + ", at " +
        std::to_string(kPrintListingUnits - 1) + " units");
  }
  if (records > kPlaceableEntries) {
    check.catalogueFaults.push_back("entries " + std::to_string(kPlaceableEntries + 1) + " to " +
                                    std::to_string(records) +
                                    " cannot be placed: an instance's catalogue index is 16-bit");
  }
}

std::string checkedFile(const CatalogueLocation& location) {
  std::wstring folder = location.folder;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return xtal::utf8FromWide(folder + location.file);
}

// "line L, column C: REASON" of a fault of the file.
std::string placed(const xtal::CatalogueError& fault) {
  const xtal::TextPosition at = fault.position();
  const std::string reason = xtal::controlsEscaped(
      xtal::utf8FromWide(std::wstring(fault.reason().begin(), fault.reason().end())));
  if (at.line == 0) return reason;
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
         reason;
}

// The catalogue through the library. A file the library refuses is read by
// the format's rules, so that every value it cannot read is named at its
// entry, with the library's reason among the catalogue's faults; when the
// document itself ends the load, its faults so far are the catalogue's, and
// there are no entries. A file whose first fault ends the load is refused as
// the library says.
std::unique_ptr<CatalogueSource> openCatalogue(const Host& host, CatalogueCheck& check) {
  const CatalogueLocation& location = host.location();
  try {
    return libraryCatalogue(host.catalogueLibrary(), location.file);
  } catch (const CatalogueRefusal& refusal) {
    const std::wstring folder =
        location.folder.empty() ? host.catalogueLibrary().folder() : location.folder;
    std::vector<xtal::UnreadValue> unread;
    try {
      std::unique_ptr<CatalogueSource> file = fileCatalogue(folder + L"\\" + location.file, unread);
      check.catalogueFaults.push_back("the catalogue library cannot read it: " + refusal.reason);
      return file;
    } catch (const xtal::CatalogueError& fault) {
      if (unread.empty()) throw refusal;
      check.catalogueFaults.push_back("the catalogue library cannot read it: " + refusal.reason);
      for (const xtal::UnreadValue& value : unread)
        check.catalogueFaults.push_back(placed(value.error));
      check.catalogueFaults.push_back(placed(fault));
      return nullptr;
    }
  }
}

void checkEntries(const CatalogueSource& catalogue, CatalogueCheck& check) {
  Layout layout;
  check.entryCount = catalogue.records();
  check.numericFields = catalogue.numericFields();
  const std::vector<std::string> fieldFaults = layoutFaults(catalogue, layout);
  check.catalogueFaults.insert(check.catalogueFaults.end(), fieldFaults.begin(), fieldFaults.end());
  check.entries.reserve(static_cast<std::size_t>(catalogue.records()));
  xtal::Progress progress(
      "xtalhost: check-catalogue: ", static_cast<std::size_t>(catalogue.records()), "entries",
      stderr, xtal::isTerminal(stderr));
  ListingSize listing;
  NameRecords names;
  for (int record = 1; record <= catalogue.records(); ++record) {
    check.entries.push_back(checkEntry(catalogue, layout, record, listing, names));
    progress.reached(static_cast<std::size_t>(record));
  }
  progress.finish();
  flagSharedNames(names, check);
  checkHostLimits(catalogue.records(), listing, check);
}

}  // namespace

int checkCatalogue(Host& host, View view) {
  CatalogueCheck check{checkedFile(host.location()), 0, 0, {}, {}};
  const std::unique_ptr<CatalogueSource> catalogue = openCatalogue(host, check);
  if (catalogue != nullptr) checkEntries(*catalogue, check);
  emit(check, view);
  return check.faultyEntries() == 0 && check.catalogueFaults.empty() ? xtal::kDone
                                                                     : xtal::kCatalogueFaults;
}

}  // namespace xtalhost
