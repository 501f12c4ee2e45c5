// The little state the plug-in keeps between calls, and its one lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace hx::plugin {

struct SharedState {
  platform::Handle HostWnd = 0;       // receives error reports
  std::uint16_t Language = 0;         // language code of the last call that carried one
  platform::Handle MathLib = 0;       // the value-conversion library
  platform::Handle CatalogLib = 0;    // the catalogue library
  std::vector<double> CatalogValues;  // numeric fields of the catalogue record read last
};

// The process-wide state. Read and written only while PluginLock is held.
SharedState& shared();

// Holds the plug-in's recursive lock for the lifetime of the object.
class PluginLock {
 public:
  PluginLock() { platform::enterPluginLock(); }
  ~PluginLock() { platform::leavePluginLock(); }
  PluginLock(const PluginLock&) = delete;
  PluginLock& operator=(const PluginLock&) = delete;
};

}  // namespace hx::plugin
