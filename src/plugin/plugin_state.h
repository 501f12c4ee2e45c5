// The little state the plug-in keeps between calls, and its one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "text/local_text.h"

namespace hx::plugin {

// Memory from the C heap, which answers an exhausted heap with null; that
// becomes std::bad_alloc here, and the export frame raises it as the
// out-of-memory error. A catalogue library decides how large CatalogValues
// grows (up to 16 GiB for its largest field count), so this request must be
// able to fail without ending the host: operator new in the sanitizer builds
// ends the process instead of throwing.
template <typename T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() = default;
  template <typename U>
  HeapAllocator(const HeapAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* block = std::malloc(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { std::free(block); }

  friend bool operator==(const HeapAllocator&, const HeapAllocator&) { return true; }
  friend bool operator!=(const HeapAllocator&, const HeapAllocator&) { return false; }
};

using CatalogValueArray = std::vector<double, HeapAllocator<double>>;

struct SharedState {
  platform::Handle HostWnd = 0;     // receives error reports
  std::uint16_t Language = 0;       // language code of the last call that carried one
  platform::Handle MathLib = 0;     // the value-conversion library
  platform::Handle CatalogLib = 0;  // the catalogue library
  CatalogValueArray CatalogValues;  // numeric fields of the catalogue record read last

  // The language of the texts an export looks up: Language, made English (9)
  // when the texts do not exist in it, and stored so; later calls that read
  // Language see it.
  std::uint16_t textLanguage() {
    Language = text::textLanguage(Language);
    return Language;
  }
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
