/*
 * Renders a finished catalogue check as a text table or as one JSON object, and counts its faulty
 * entries. Both views walk the entries in stored order and pass each one to a helper, writeEntry
 * for text and entryJson for JSON. The optional figures and loadResonance decide which lines or
 * keys an entry gets. The views only read the result, so it must be complete before emit() is
 * called.
 */
#include "xtalhost/commands/check_catalogue_result.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "crystal/catalogue_fields.h"
#include "text/message_text.h"
#include "text/si_format.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {
namespace {

using xtal::kCrystalFields;

std::string upper(const char* text) {
  std::string out(text);
  // The cast matters because toupper is undefined for a negative int other than EOF, which a plain
  // char above 127 can become.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void writeEntry(const CheckedEntry& entry, int width, std::FILE* out) {
  // Width plus the two spaces after the number, so the further lines start under the name: width 3
  // gives 5 spaces.
  const std::string indent(static_cast<std::size_t>(width) + 2, ' ');
  std::fprintf(out, "%*d  %s\n", width, entry.number, xtal::controlsEscaped(entry.name).c_str());
  // Without figures the four values are left out here, and the faults below say why; the JSON view
  // still carries them.
  if (entry.figures) {
    std::fprintf(out, "%s", indent.c_str());
    for (std::size_t i = 0; i < xtal::kCrystalFieldCount; ++i) {
      std::fprintf(out, "%s%s %s", i == 0 ? "" : "  ", kCrystalFields[i].name,
                   xtal::siText(entry.values[i], kCrystalFields[i].unit, 6).c_str());
    }
    std::fprintf(out, "\n%sfs %.3f Hz  fp %.3f Hz  Q %.0f\n", indent.c_str(), entry.figures->fs,
                 entry.figures->fp, entry.figures->q);
  }
  // checkNominal sets this only for a positive finite nominal and a finite load of at least 0, so
  // no NaN is printed here. A load of exactly 0 reads as "series mode".
  if (entry.loadResonance) {
    std::fprintf(
        out, "%snominal %.3f Hz, %s: fL %.3f Hz, %+.1f ppm\n", indent.c_str(), entry.nominal,
        entry.load == 0.0 ? "series mode" : ("CL " + xtal::siText(entry.load, "F", 6)).c_str(),
        entry.loadResonance->fL, entry.loadResonance->fromNominalPpm);
  }
  for (const EntryFault& fault : entry.faults) {
    std::fprintf(out, "%s%s: %s\n", indent.c_str(), upper(fault.kind).c_str(), fault.text.c_str());
  }
}

Json entryJson(const CheckedEntry& entry) {
  Json json = {{"number", entry.number}, {"name", entry.name}, {"source", entry.source}};
  Json values = Json::object();
  for (std::size_t i = 0; i < xtal::kCrystalFieldCount; ++i) {
    values[kCrystalFields[i].name] = entry.values[i];
  }
  json["values"] = values;
  // These two keys are present for every entry, a NaN coming out as null, while the figure keys
  // below are missing when their optional is empty.
  json["nominal_hz"] = entry.nominal;
  json["load_capacitance_f"] = entry.load;
  if (entry.figures) {
    json["fs_hz"] = entry.figures->fs;
    json["fp_hz"] = entry.figures->fp;
    json["q"] = entry.figures->q;
  }
  if (entry.loadResonance) {
    json["fL_hz"] = entry.loadResonance->fL;
    json["fL_from_nominal_ppm"] = entry.loadResonance->fromNominalPpm;
  }
  // Started as an array so that an entry without faults gives [] and not null.
  Json faults = Json::array();
  for (const EntryFault& fault : entry.faults) {
    faults.push_back({{"kind", fault.kind}, {"text", fault.text}});
  }
  json["faults"] = faults;
  return json;
}

}  // namespace

// Counts entries, not faults: one with three faults adds 1. The catalogue's own faults are not
// included, so checkCatalogue tests them separately for its exit status.
int CatalogueCheck::faultyEntries() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [](const CheckedEntry& e) { return !e.faults.empty(); }));
}

void CatalogueCheck::writeText(std::FILE* out) const {
  std::fprintf(out, "Catalogue %s: %d entries, %d numeric fields each\n",
               xtal::controlsEscaped(file).c_str(), entryCount, numericFields);
  for (const std::string& fault : catalogueFaults) {
    std::fprintf(out, "  CATALOGUE: %s\n", fault.c_str());
  }
  // One width for the whole table: 1200 entries give 4, and an empty catalogue still gives 3.
  const int width = std::max(3, static_cast<int>(std::to_string(entryCount).size()));
  for (const CheckedEntry& entry : entries) writeEntry(entry, width, out);
  std::fprintf(out, "%d of %d entries with faults, %zu catalogue faults\n", faultyEntries(),
               entryCount, catalogueFaults.size());
}

Json CatalogueCheck::json() const {
  Json entriesJson = Json::array();
  for (const CheckedEntry& entry : entries) entriesJson.push_back(entryJson(entry));
  return {{"command", "check-catalogue"},
          {"file", file},
          {"entry_count", entryCount},
          {"numeric_fields", numericFields},
          {"catalogue_faults", catalogueFaults},
          {"faulty_entries", faultyEntries()},
          {"entries", entriesJson}};
}

}  // namespace xtalhost
