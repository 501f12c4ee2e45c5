// One run of this host: its options, the libraries it loaded for the plug-in,
// its report window, and the plug-in bound to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xtalhost/plugin/host_libraries.h"
#include "xtalhost/plugin/plugin.h"
#include "xtalhost/plugin/report_window.h"

namespace xtalhost {

// The one file name the plug-in asks the catalogue library for.
inline constexpr wchar_t kCatalogueFile[] = L"DBXtal.xml";
// The plug-in builds its print lines from a listing cut to this many units
// less the NUL.
inline constexpr int kPrintListingUnits = 300000;
// An instance's catalogue index is 16-bit: entries 1 to 65536 can be placed.
inline constexpr int kPlaceableEntries = 65536;

// Paths are UTF-8.
struct Options {
  std::string plugin;     // HepXtal.dll
  std::string catalg;     // catalg.dll
  std::string numconv;    // numconv.dll
  std::string catalogue;  // a catalogue file or its folder; empty: the library's default
  bool catalogueGiven = false;
  std::uint16_t language = 9;
};

// Where the catalogue is read from.
struct CatalogueLocation {
  std::wstring folder;  // empty: the catalogue library's default
  std::wstring file = kCatalogueFile;
};

// The folder and file of a catalogue given as a file or as its folder (a
// UTF-8 path); HostError when there is neither.
CatalogueLocation locateCatalogue(const std::string& path);

// The optional fields of a catalogue entry (NaN where it gives none).
struct EntryFacts {
  std::wstring name;
  std::wstring source;
  double nominal;   // Fnom, Hz
  double load;      // CL, F; 0 for series mode
  double maxDrive;  // DL, the crystal's maximum drive level, W
};

class Host {
 public:
  // Loads the two libraries, points the catalogue library at the catalogue
  // and makes sure it reads. For the plug-in's commands the file must be
  // DBXtal.xml, the one name the plug-in asks for; `forChecking` lifts that
  // for this host's own reading, and leaves whether it reads to the check.
  // HostError otherwise.
  explicit Host(const Options& options, bool forChecking = false);

  const Options& options() const { return options_; }
  const CatalogueLocation& location() const { return location_; }
  const Library& catalogueLibrary() const { return catalg_; }

  // The plug-in, loaded and bound (PElectro) on first use.
  Plugin& plugin();

  // The catalogue listing as GetCompo gives it, heading token then entries,
  // in a buffer sized from the catalogue.
  const std::wstring& listing();
  // The entry names of the listing, in record order.
  std::vector<std::wstring> entries();

  // StrHepToFloat of the value-conversion library that the plug-in is bound to.
  double convert(const std::wstring& cellText) const { return convertCell(numconv_, cellText); }

  // The name, source and optional fields of record `record` (from 1), read
  // by this host from the catalogue file.
  EntryFacts entryFacts(int record) const;

 private:
  Options options_;
  CatalogueLocation location_;
  Library catalg_;
  Library numconv_;
  std::unique_ptr<HostArray> modules_;
  std::unique_ptr<ReportWindow> reports_;
  std::unique_ptr<Plugin> plugin_;
  std::wstring listing_;
  bool listed_ = false;
};

}  // namespace xtalhost
