// HepXtal.dll loaded by path, with its 19 exports found by name.
#pragma once

#include <string>

#include "hepxtal.h"
#include "xtalhost/plugin/run_time_errors.h"

namespace xtalhost {

// One export: called like the function, it names itself for the run-time
// failure message while it runs.
template <typename Function>
struct Export;

template <typename Result, typename... Args>
struct Export<Result (*)(Args...)> {
  const char* name = nullptr;
  Result (*function)(Args...) = nullptr;

  Result operator()(Args... args) const {
    ActiveExport active(name);
    return function(args...);
  }
};

// clang-format off
#define XTALHOST_EXPORTS(X)                                                         \
  X(PElectro) X(Identity) X(GetTypOp) X(RInCompo) X(CalCompo) X(PointCompo)         \
  X(MakeCompo) X(ChangeCompo) X(OpenCompo) X(ImagCompo) X(DonneCompo) X(SupImage)   \
  X(GetCompo) X(InfoCompo) X(NumChgCompo) X(PrintCompo) X(GetValCompo)              \
  X(CtlValCompo) X(InitParCompo)
// clang-format on

class Plugin {
 public:
  // Loads the library at a UTF-8 path and finds every export; HostError when
  // it cannot load or lacks any of them.
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

#define XTALHOST_DECLARE(name) Export<decltype(&::name)> name;
  XTALHOST_EXPORTS(XTALHOST_DECLARE)
#undef XTALHOST_DECLARE

 private:
  void* module_ = nullptr;
};

}  // namespace xtalhost
