// POSIX implementation of the platform interface: the portable build of the
// same core, used for sanitizer runs and fuzzing.
//
// A window handle here is the address of a host function shaped like
// SendMessageW: intptr_t (*)(Handle window, uint32_t message, uintptr_t wParam,
// intptr_t lParam). Module handles are dlopen handles. A bitmap handle is the
// address of the caller's own copy of the symbol bitmap's DIB. Run-time
// failures are thrown to the caller as std::range_error, std::overflow_error
// and std::bad_alloc; an exception of host code, caught where the plug-in
// called it, is thrown again as it was.
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/platform.h"

namespace hx::platform {

// The DIB of resources/LXtal.bmp, compiled in by the build.
extern const unsigned char symbolBitmapDib[232];

namespace {

// Constructed when the library is loaded and destroyed when it is unloaded,
// like the critical section of the Windows build.
alignas(std::recursive_mutex) unsigned char pluginLockStorage[sizeof(std::recursive_mutex)];

std::recursive_mutex& pluginLock() {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(pluginLockStorage));
}

__attribute__((constructor)) void createPluginLock() {
  new (pluginLockStorage) std::recursive_mutex;
}
__attribute__((destructor)) void destroyPluginLock() { pluginLock().~recursive_mutex(); }

Handle ownerWindow = 0;  // Kept for the UI framework; the plug-in opens no window.

struct StringResource {
  std::uint32_t id;
  std::u16string_view text;
};

// The same string table that the Windows resource script compiles.
constexpr StringResource kStringTable[] = {
#define HX_TEXT(id, text) {id, u"" text},
#include "strings.inc"
#undef HX_TEXT
};

using WindowFunction = std::intptr_t (*)(Handle, std::uint32_t, std::uintptr_t, std::intptr_t);

}  // namespace

void enterPluginLock() { pluginLock().lock(); }
void leavePluginLock() { pluginLock().unlock(); }

void* findEntryPoint(Handle module, const char* name) {
  if (module == 0) return nullptr;
  return dlsym(reinterpret_cast<void*>(module), name);
}

std::intptr_t sendToWindow(Handle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
  if (window == 0) return 0;
  return callHostFunction(reinterpret_cast<WindowFunction>(window), window, message, wParam,
                          lParam);
}

void callHost(void (*call)(void* context), void* context) {
  try {
    call(context);
  } catch (...) {
    HostException exception;
    exception.thrown = std::current_exception();
    throw exception;
  }
}

void setOwnerWindow(Handle window) { ownerWindow = window; }

std::u16string_view loadString(std::uint32_t id) {
  const auto found = std::find_if(std::begin(kStringTable), std::end(kStringTable),
                                  [id](const StringResource& row) { return row.id == id; });
  return found == std::end(kStringTable) ? std::u16string_view{} : found->text;
}

Handle loadSymbolBitmap() {
  auto* copy = new (std::nothrow) unsigned char[sizeof symbolBitmapDib];
  if (copy == nullptr) return 0;
  std::memcpy(copy, symbolBitmapDib, sizeof symbolBitmapDib);
  return reinterpret_cast<Handle>(copy);
}

void deleteBitmap(Handle bitmap) { delete[] reinterpret_cast<unsigned char*>(bitmap); }

std::uint64_t highResolutionTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

void raiseToCaller(Failure failure) {
  switch (failure) {
    case Failure::Overflow:
      throw std::overflow_error("integer overflow");
    case Failure::NoMemory:
      throw std::bad_alloc();
    case Failure::Range:
      break;
  }
  throw std::range_error("range check error");
}

void raiseToCaller(const HostException& exception) { std::rethrow_exception(exception.thrown); }

}  // namespace hx::platform
