// check-catalogue: a catalogue file checked for what the plug-in needs and
// for figures no quartz crystal has, before a simulator meets them. The
// plug-in reads numeric fields 0 to 3 by position as R1, C1, C0 and L1; the
// optional fields Fnom and CL give the frequency the crystal is sold at and
// the load capacitance it is sold for.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "circuit.h"
#include "commands.h"
#include "crystal/catalogue_fields.h"
#include "crystal/plausibility.h"
#include "exit_status.h"
#include "progress.h"
#include "terminal.h"
#include "utf8.h"

namespace xtalhost {
namespace {

using Json = nlohmann::ordered_json;

using xtal::CrystalFigure;
using xtal::kCrystalFields;

// Stands for an optional figure that is absent. Comparisons with it are false, so the range tests
// below are written negated, as !(x > 0.0), to catch it as well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kValueFields = static_cast<int>(xtal::kCrystalFieldCount);
constexpr std::size_t kLongestName = 255;  // the plug-in's name buffer
// The listing's heading token in English, "PQuartz;".
constexpr std::size_t kHeadingUnits = 8;

// Applied to the absolute offset, so it bounds both directions: 10 kHz either way at a nominal 10
// MHz. The text of the "off nominal" fault spells the number out, so the two change together.
constexpr double kNominalOffsetPpm = 1000.0;  // fL from Fnom

// kind points to a string literal and is not owned; entryJson copies both members into the JSON.
struct Fault {
  const char* kind;  // "unusable", "implausible", "off nominal"
  std::string text;
};

// Without decimals the value gets six significant digits, so 32768 stays "32768" and 10000123
// becomes "1.00001e+07". A NaN fails the size test and takes that branch too.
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

// Filled once per catalogue by layoutFaults and then used for each entry, where a -1 makes the
// figure count as absent.
struct Layout {
  int nominal = -1;  // field number of Fnom, or -1
  int load = -1;     // field number of CL, or -1
};

// Returns the faults of the required fields and fills layout on the way, so it has to run before
// the first entryJson.
std::vector<std::string> layoutFaults(const Catalogue& catalogue, Layout& layout) {
  std::vector<std::string> found;
  for (int field = 0; field < kValueFields; ++field) {
    // A field number past the declared ones is not asked for; its empty name fails the comparison
    // below. A catalogue with three numeric fields thus gets field 3 reported as "not declared".
    const std::wstring name = field < catalogue.numericFields() ? catalogue.fieldName(field) : L"";
    if (utf8(name) != kCrystalFields[field].name) {
      found.push_back("numeric field " + std::to_string(field) + " is " +
                      (name.empty() ? "not declared" : "declared \"" + utf8(name) + "\"") +
                      ": the plug-in reads it by position as " + kCrystalFields[field].name);
    }
  }
  // The optional fields are found by name and may stand at any position; a catalogue without them
  // has no fault for it.
  layout.nominal = catalogue.fieldNumber(L"Fnom");
  layout.load = catalogue.fieldNumber(L"CL");
  return found;
}

// Judges one entry, numbered from 1. The keys fs_hz, fp_hz and q are set together, and fL_hz with
// its offset, only when they could be computed; printText tests for their presence.
Json entryJson(const Catalogue& catalogue, const Layout& layout, int record) {
  const std::wstring name = catalogue.name(record);
  const std::vector<double> values = catalogue.numbers(record);
  const int given = catalogue.givenFields(record);
  std::vector<Fault> faults;
  if (name.find(L';') != std::wstring::npos) {
    faults.push_back({"unusable", "the name contains \";\": the listing would split it in two"});
  }
  if (name.size() > kLongestName) {
    faults.push_back({"unusable", "the name has " + std::to_string(name.size()) +
                                      " characters: the listing cuts it at 255"});
  }
  if (given < catalogue.numericFields()) {
    // With fewer than four values at least one that the plug-in needs is missing. From four
    // upwards the shortfall alone does not make the entry unusable: of six fields, 3 given is
    // "unusable" and 5 is "implausible".
    faults.push_back({given < kValueFields ? "unusable" : "implausible",
                      "gives " + std::to_string(given) + " of the " +
                          std::to_string(catalogue.numericFields()) + " numeric fields"});
  }
  Json json = {
      {"number", record}, {"name", utf8(name)}, {"source", utf8(catalogue.source(record))}};
  Json valuesJson = Json::object();
  // Stays true only if all four values are present, finite and above zero; the resonance figures
  // further down are computed on that condition.
  bool positive = true;
  for (int i = 0; i < kValueFields; ++i) {
    // A value the record lacks is taken as 0.0, which then fails the positive test and is reported
    // like a written zero.
    const double value = static_cast<std::size_t>(i) < values.size() ? values[i] : 0.0;
    valuesJson[kCrystalFields[i].name] = value;
    if (!(value > 0.0) || !std::isfinite(value)) {
      positive = false;
      faults.push_back({"unusable", std::string(kCrystalFields[i].name) + " = " +
                                        engineering(value, kCrystalFields[i].unit) +
                                        " is not a positive value"});
    }
  }
  json["values"] = valuesJson;
  // Gives NaN both when the catalogue does not declare the field and when this record is too short
  // to hold it.
  auto optional = [&](int field) {
    return field >= 0 && static_cast<std::size_t>(field) < values.size() ? values[field] : kNaN;
  };
  const double nominal = optional(layout.nominal), load = optional(layout.load);
  // An undeclared Fnom is no fault, but a declared one that this record leaves out arrives as NaN
  // and is reported.
  if (layout.nominal >= 0 && !(nominal > 0.0 && std::isfinite(nominal))) {
    faults.push_back({"implausible", "Fnom = " + figure(nominal) + " Hz is not a frequency"});
  }
  // Zero is allowed here, unlike for Fnom: it means the crystal is specified in series mode.
  if (layout.load >= 0 && !(load >= 0.0 && std::isfinite(load))) {
    faults.push_back({"implausible", "CL = " + figure(load) + " F is not a load capacitance"});
  }
  // A NaN stays a number in memory, but the JSON library writes it as null, which is how an absent
  // figure appears in the output.
  json["nominal_hz"] = nominal;
  json["load_capacitance_f"] = load;

  // This also guards the indexing of values[0] to values[3]: a shorter list would have supplied a
  // 0.0 above and cleared the flag.
  if (positive) {
    const xtal::Crystal crystal =
        xtal::crystalFromFields({values[0], values[1], values[2], values[3]});
    const double fs = xtal::seriesResonanceHz(crystal);
    const double fp = xtal::parallelResonanceHz(crystal);
    const double q = xtal::qualityFactor(crystal);
    const double ratio = crystal.c0F / crystal.c1F;
    json["fs_hz"] = fs;
    json["fp_hz"] = fp;
    json["q"] = q;
    auto outside = [](CrystalFigure figure) {
      return std::string(" lies outside ") + xtal::plausibleRange(figure).text;
    };
    if (!xtal::plausible(CrystalFigure::SeriesResonance, fs)) {
      faults.push_back(
          {"implausible", "fs " + figure(fs) + " Hz" + outside(CrystalFigure::SeriesResonance)});
    }
    if (!xtal::plausible(CrystalFigure::QualityFactor, q)) {
      faults.push_back({"implausible", "Q " + figure(q) + outside(CrystalFigure::QualityFactor)});
    }
    // The negated comparison also holds when fp is NaN or rounds to the same double as fs.
    if (!xtal::plausible(CrystalFigure::CapacitanceRatio, ratio) || !(fp > fs)) {
      faults.push_back({"implausible", "C0/C1 = " + figure(ratio) +
                                           outside(CrystalFigure::CapacitanceRatio) + " (fp " +
                                           figure(fp) + " Hz)"});
    }
    // Only the series resonance and the order of fp and fs decide whether fL is worked out; an odd
    // Q or capacitance ratio does not prevent it.
    const bool plausible = xtal::plausible(CrystalFigure::SeriesResonance, fs) && fp > fs;
    if (plausible && nominal > 0.0 && std::isfinite(nominal) && load >= 0.0 &&
        std::isfinite(load)) {
      const double fL = xtal::loadResonanceHz(crystal, load);
      // For a nominal 10000000 Hz, an fL of 10001000 Hz gives 100 ppm, which passes, and 10015000
      // Hz gives 1500 ppm, which is a fault. Exactly 1000 would pass.
      const double offset = (fL / nominal - 1.0) * 1e6;
      json["fL_hz"] = fL;
      json["fL_from_nominal_ppm"] = offset;
      if (!(std::abs(offset) <= kNominalOffsetPpm)) {
        faults.push_back({"off nominal", "fL " + figure(fL) + " Hz is " + figure(offset) +
                                             " ppm from the nominal " + figure(nominal) +
                                             " Hz (more than 1000)"});
      }
    }
  }
  // Created as an array so that an entry without faults shows [] rather than null.
  Json faultsJson = Json::array();
  for (const Fault& fault : faults)
    faultsJson.push_back({{"kind", fault.kind}, {"text", fault.text}});
  json["faults"] = faultsJson;
  return json;
}

// Works from the finished JSON alone, so both output forms show the same findings. The keys must
// match those set by entryJson and checkCatalogue, since reading a missing key of a const object
// is undefined.
void printText(const Json& json) {
  std::printf("Catalogue %s: %d entries, %d numeric fields each\n",
              json["file"].get<std::string>().c_str(), json["entry_count"].get<int>(),
              json["numeric_fields"].get<int>());
  for (const Json& fault : json["catalogue_faults"]) {
    std::printf("  CATALOGUE: %s\n", fault.get<std::string>().c_str());
  }
  // The number column is at least 3 wide and grows with the entry count, to 5 for 12345 entries.
  // The indent adds the two spaces after the number, which lines the details up under the name.
  const int width =
      std::max(3, static_cast<int>(std::to_string(json["entry_count"].get<int>()).size()));
  const std::string indent(static_cast<std::size_t>(width) + 2, ' ');
  for (const Json& entry : json["entries"]) {
    std::printf("%*d  %s\n", width, entry["number"].get<int>(),
                entry["name"].get<std::string>().c_str());
    const Json& values = entry["values"];
    // Missing when one of the four values is not positive; the fault lines below then tell which.
    if (entry.contains("fs_hz")) {
      std::string line;
      for (const xtal::CrystalField& field : kCrystalFields) {
        line += (line.empty() ? "" : "  ") + std::string(field.name) + " " +
                engineering(values[field.name].get<double>(), field.unit);
      }
      std::printf("%s%s\n", indent.c_str(), line.c_str());
      std::printf("%sfs %.3f Hz  fp %.3f Hz  Q %.0f\n", indent.c_str(),
                  entry["fs_hz"].get<double>(), entry["fp_hz"].get<double>(),
                  entry["q"].get<double>());
    }
    // Its presence implies a finite nominal frequency and load, so no NaN is printed here.
    if (entry.contains("fL_hz")) {
      const double load = entry["load_capacitance_f"].get<double>();
      // The temporary string behind c_str() lives until the end of the whole printf call, so the
      // text must be built inside the call and not kept as a pointer beforehand.
      std::printf("%snominal %.3f Hz, %s: fL %.3f Hz, %+.1f ppm\n", indent.c_str(),
                  entry["nominal_hz"].get<double>(),
                  load == 0.0 ? "series mode" : ("CL " + engineering(load, "F")).c_str(),
                  entry["fL_hz"].get<double>(), entry["fL_from_nominal_ppm"].get<double>());
    }
    for (const Json& fault : entry["faults"]) {
      std::string kind = fault["kind"].get<std::string>();
      // The cast to unsigned char is needed because toupper is undefined for negative char values.
      // Only this copy is raised; the JSON keeps the lower-case kind.
      for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::printf("%s%s: %s\n", indent.c_str(), kind.c_str(),
                  fault["text"].get<std::string>().c_str());
    }
  }
  std::printf("%d of %d entries with faults, %zu catalogue faults\n",
              json["faulty_entries"].get<int>(), json["entry_count"].get<int>(),
              json["catalogue_faults"].size());
}

}  // namespace

// Gathers catalogue-wide faults and one JSON object per entry, prints them in the chosen form, and
// lets either sort of fault decide the exit status.
int checkCatalogue(Host& host, bool json) {
  const CatalogueLocation& location = host.location();
  Catalogue catalogue(host.catalogueLibrary(), location.file);
  Layout layout;
  std::vector<std::string> catalogueFaults = layoutFaults(catalogue, layout);

  Json entries = Json::array();
  int faulty = 0;
  std::size_t listingUnits = kHeadingUnits;
  int printable = 0;
  xtal::Progress progress(
      "xtalhost: check-catalogue: ", static_cast<std::size_t>(catalogue.records()), "entries",
      stderr, xtal::isTerminal(stderr));
  for (int record = 1; record <= catalogue.records(); ++record) {
    Json entry = entryJson(catalogue, layout, record);
    // Adds one per entry, however many faults it has. It has to come before the move of entry
    // below.
    faulty += !entry["faults"].empty();
    // Each entry costs its name, cut at the longest length, plus two units: an 8-character name
    // takes 10, so the first such entry brings the total from 8 to 18.
    listingUnits += std::min(catalogue.name(record).size(), kLongestName) + 2;
    // The total only grows, so printable ends as the last entry that still fits, while
    // listingUnits goes on to the size of the full listing for the message.
    if (listingUnits <= static_cast<std::size_t>(kPrintListingUnits - 1)) printable = record;
    entries.push_back(std::move(entry));
    progress.reached(static_cast<std::size_t>(record));
  }
  progress.finish();
  // Equal when the whole listing fits, and also for a catalogue without entries, where both are 0.
  if (printable < catalogue.records()) {
    catalogueFaults.push_back("the listing takes " + std::to_string(listingUnits) +
                              " units in English: the plug-in's print lines stop after entry " +
                              std::to_string(printable) + " of " +
                              std::to_string(catalogue.records()) + ", at " +
                              std::to_string(kPrintListingUnits - 1) + " units");
  }
  if (catalogue.records() > kPlaceableEntries) {
    catalogueFaults.push_back("entries " + std::to_string(kPlaceableEntries + 1) + " to " +
                              std::to_string(catalogue.records()) +
                              " cannot be placed: an instance's catalogue index is 16-bit");
  }
  std::wstring folder = location.folder;
  // An empty folder gets no separator, since that would turn the bare file name into a path from
  // the root.
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  Json result = {{"command", "check-catalogue"},
                 {"file", utf8(folder + location.file)},
                 {"entry_count", catalogue.records()},
                 {"numeric_fields", catalogue.numericFields()},
                 {"catalogue_faults", catalogueFaults},
                 {"faulty_entries", faulty},
                 {"entries", entries}};
  if (json) {
    std::printf("%s\n", result.dump(2).c_str());
  } else {
    printText(result);
  }
  return faulty == 0 && catalogueFaults.empty() ? kDone : kCatalogueFaults;
}

}  // namespace xtalhost
