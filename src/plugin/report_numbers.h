// The numbers of the reports the plug-in sends to the host (report.h): a host
// tells the failures apart by them, so each lives here once and every report
// reads it from here.
#pragma once

namespace hx::plugin {

// InitParCompo: the value-conversion library has no StrHepToFloat; the
// instance has no values to assign.
inline constexpr int kMissingStrHepToFloat = 2;
inline constexpr int kEmptyValues = 3;

// A missing entry point of the catalogue library, one number for each the
// export looks up: LoadDB, the reader (ReadPCharDB or ReadNumDB), CloseDB.
struct MissingEntryReports {
  int loadDB;
  int read;
  int closeDB;
};
inline constexpr MissingEntryReports kListingReports{50, 51, 52};      // GetCompo
inline constexpr MissingEntryReports kEntryTextReports{53, 54, 55};    // InfoCompo
inline constexpr MissingEntryReports kEntryChangeReports{56, 57, 58};  // NumChgCompo
inline constexpr MissingEntryReports kExpansionReports{59, 60, 61};    // InitParCompo

}  // namespace hx::plugin
