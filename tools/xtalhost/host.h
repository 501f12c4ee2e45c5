// One run of this host: its options, the libraries it loaded for the plug-in,
// its report window, and the plug-in bound to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_libraries.h"
#include "plugin.h"
#include "report_window.h"

namespace xtalhost {

struct Options {
  std::wstring plugin;     // HepXtal.dll
  std::wstring catalg;     // catalg.dll
  std::wstring numconv;    // numconv.dll
  std::wstring catalogue;  // folder of the catalogue; empty: the library's default
  std::wstring catalogueFile = L"DBXtal.xml";  // read by this host's own checks
  std::uint16_t language = 9;
};

class Host {
 public:
  // Loads the two libraries, points the catalogue library at its folder and
  // makes sure the catalogue reads. HostError otherwise.
  explicit Host(const Options& options);

  const Options& options() const { return options_; }
  const Library& catalogueLibrary() const { return catalg_; }

  // The plug-in, loaded and bound (PElectro) on first use.
  Plugin& plugin();

  // The catalogue listing as GetCompo gives it: heading token, then entries.
  std::wstring listing();
  // The entry names of the listing, in record order.
  std::vector<std::wstring> entries();

 private:
  Options options_;
  Library catalg_;
  Library numconv_;
  std::unique_ptr<HostArray> modules_;
  std::unique_ptr<ReportWindow> reports_;
  std::unique_ptr<Plugin> plugin_;
};

// Engineering notation with an SI prefix: engineering(2.7e-14, "F") is "27 fF".
std::string engineering(double value, const char* unit, int digits = 6);

}  // namespace xtalhost
