/*
 * Prepares one run against the plug-in. The constructor loads the two support libraries, points
 * the catalogue library at the chosen folder and, for the plug-in's commands, opens the catalogue
 * once to prove that it reads. The plug-in is loaded only when plugin() is first called, since
 * binding it needs both library handles and the report window. The listing comes through the
 * plug-in and is kept after the first call, while entryFacts reads the catalogue library directly
 * and never starts the plug-in.
 */
#include "xtalhost/plugin/host.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/plugin/plugin_text.h"
#include "xtalhost/plugin/system_error.h"

namespace xtalhost {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Room for the heading token in any language.
constexpr std::size_t kHeadingUnits = 256;
constexpr std::size_t kLongestListedName = 255;

// Ignores case and locale, so "dbxtal.XML" passes for DBXtal.xml.
bool sameFileName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

CatalogueLocation locateCatalogue(const std::string& given) {
  if (given.empty()) throw HostError("--catalogue: an empty path names no catalogue");
  const std::wstring path = xtal::wideFromUtf8(given);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw HostError("no catalogue file or folder \"" + xtal::controlsEscaped(given) +
                    "\": " + lastSystemError(given));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {path, kCatalogueFile};
  // "C:\data\x.xml" has its last separator at 7, which gives folder "C:\data" and file "x.xml". A
  // bare file name is taken from the current folder.
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {L".", path};
  // A root keeps its separator: "/x.xml" is in "/", "C:\x.xml" in "C:\".
  const bool root = slash == 0 || (slash == 2 && path[1] == L':');
  return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

Host::Host(const Options& options, bool forChecking)
    : options_(options),
      catalg_(options.catalg, "the catalogue library"),
      numconv_(options.numconv, "the value-conversion library") {
  // Without a given catalogue the folder stays empty, so SetCatalogFolder is not called and the
  // library keeps its default.
  if (options.catalogueGiven) location_ = locateCatalogue(options.catalogue);
  if (!forChecking && !sameFileName(location_.file, kCatalogueFile)) {
    throw HostError("--catalogue \"" + xtal::controlsEscaped(options.catalogue) +
                    "\": the plug-in reads its catalogue only as DBXtal.xml; give a file of "
                    "that name or its folder");
  }
  if (!location_.folder.empty()) setCatalogueFolder(catalg_, location_.folder);
  // Opened and closed at once: only the exception for an unreadable catalogue matters here.
  if (!forChecking) Catalogue check(catalg_, location_.file);
}

Plugin& Host::plugin() {
  if (plugin_ != nullptr) return *plugin_;
  plugin_ = std::make_unique<Plugin>(options_.plugin);
  reports_ = std::make_unique<ReportWindow>();
  modules_ = moduleTable({{L"catalg.dll", catalg_.handle()}, {L"numconv.dll", numconv_.handle()}});
  // A console host has no application window of its own.
  plugin_->PElectro(0, reports_->handle(), options_.language, modules_->variable());
  return *plugin_;
}

const std::wstring& Host::listing() {
  // Names of 10 and 300 units need 257 + 12 + 257 = 526 units, the NUL included. The inner block
  // closes this host's catalogue before the plug-in is called, as CloseDB takes no handle to tell
  // one reader from another.
  if (listed_) return listing_;
  // Each entry lists as "I", its name cut to 255 units and ";".
  std::size_t units = kHeadingUnits + 1;
  {
    Catalogue catalogue(catalg_, location_.file);
    for (int record = 1; record <= catalogue.records(); ++record) {
      units += std::min(catalogue.name(record).size(), kLongestListedName) + 2;
    }
  }
  // A listing that fills the buffer may have been cut: ask again with twice
  // the room, up to the largest capacity there is.
  constexpr std::size_t kMostUnits = std::numeric_limits<std::int32_t>::max();
  for (;;) {
    units = std::min(units, kMostUnits);
    TextBuffer text(static_cast<int>(units));
    plugin().GetCompo(text.data(), text.capacity(), options_.language, 0);
    listing_ = text.text();
    // One unit must stay unused to show that nothing was cut: with 526 units a text of 524 is
    // accepted, and one of 525 is asked for again with 1052.
    if (listing_.size() + 1 < units || units == kMostUnits) break;
    units *= 2;
  }
  listed_ = true;
  return listing_;
}

std::vector<std::wstring> Host::entries() {
  std::vector<std::wstring> names;
  for (const std::wstring& token : fields(listing())) {
    if (!token.empty() && token[0] == L'I') names.push_back(token.substr(1));
  }
  return names;
}

EntryFacts Host::entryFacts(int record) const {
  Catalogue catalogue(catalg_, location_.file);
  const std::vector<double> values = catalogue.numbers(record);
  // A field name the catalogue does not declare gives NaN. The values are indexed by the same
  // field numbers that fieldNumber returns.
  auto optional = [&](const wchar_t* name) {
    const int field = catalogue.fieldNumber(name);
    return field >= 0 && static_cast<std::size_t>(field) < values.size() ? values[field] : kNaN;
  };
  return {catalogue.name(record), catalogue.source(record), optional(L"Fnom"), optional(L"CL"),
          optional(L"DL")};
}

}  // namespace xtalhost
