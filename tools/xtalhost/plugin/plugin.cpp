/*
 * Loads the plug-in and binds every export in XTALHOST_EXPORTS to the member of the same name,
 * gathering all missing names first so that one message lists them.
 */
#include "xtalhost/plugin/plugin.h"

#include <windows.h>

#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/system_error.h"

namespace xtalhost {

Plugin::Plugin(const std::string& path) {
  const std::wstring widePath = xtal::wideFromUtf8(path);
  HMODULE module = LoadLibraryW(widePath.c_str());
  if (module == nullptr) {
    throw HostError("cannot load the plug-in " + xtal::controlsEscaped(path) + ": " +
                    lastSystemError(path));
  }
  module_ = module;
  std::string missing;
  auto find = [&](auto& entry, const char* name) {
    entry.name = name;
    entry.function = reinterpret_cast<decltype(entry.function)>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (entry.function == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
  };
// Inside the constructor the bare name means the Export member, not the function declared in
// hepxtal.h, so PElectro becomes find(PElectro, "PElectro").
#define XTALHOST_FIND(name) find(name, #name);
  XTALHOST_EXPORTS(XTALHOST_FIND)
#undef XTALHOST_FIND
  if (!missing.empty()) {
    // A constructor that throws gets no destructor call, so the library must be released here.
    FreeLibrary(module);
    module_ = nullptr;
    throw HostError(xtal::controlsEscaped(path) + " is not a complete HepXtal plug-in: it lacks " +
                    missing);
  }
}

Plugin::~Plugin() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

}  // namespace xtalhost
