// The result of check-catalogue: the catalogue's own faults and, entry by
// entry, its figures and every fault found in it; its text and JSON views.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "crystal/catalogue_fields.h"
#include "xtalhost/commands/emit.h"

namespace xtalhost {

struct EntryFault {
  const char* kind;  // "unusable", "implausible", "off nominal", "ambiguous"
  std::string text;
};

struct CheckedEntry {
  int number;  // the record, from 1
  std::string name, source;
  xtal::CrystalFieldValues values;  // R1, C1, C0, L1 as the plug-in reads them
  double nominal;                   // Fnom, Hz; NaN where the catalogue declares none
  double load;                      // CL, F; NaN where the catalogue declares none
  struct Figures {
    double fs, fp, q;
  };
  std::optional<Figures> figures;  // where the four values are positive
  struct LoadResonance {
    double fL, fromNominalPpm;
  };
  std::optional<LoadResonance> loadResonance;  // where Fnom and CL hold too
  std::vector<EntryFault> faults;
};

struct CatalogueCheck {
  std::string file;
  int entryCount;
  int numericFields;
  std::vector<std::string> catalogueFaults;
  std::vector<CheckedEntry> entries;

  int faultyEntries() const;
  void writeText(std::FILE* out) const;
  Json json() const;
};

}  // namespace xtalhost
