// Windows implementation of the platform interface: the product build.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "hepxtal/messages.h"
#include "platform/platform.h"

namespace hx::platform {
namespace {

CRITICAL_SECTION pluginLock;
HMODULE ownModule = nullptr;
Handle ownerWindow = 0;  // Kept for the UI framework; the plug-in opens no window.

// Texts of the string table found so far, by id; guarded by the plug-in lock.
// The exports use 13 languages' few texts, far fewer than the slots.
struct FoundText {
  bool kept = false;
  std::uint32_t id = 0;
  std::u16string_view text;
};
constexpr unsigned foundTextSlotBits = 7;
constexpr std::size_t foundTextSlots = std::size_t{1} << foundTextSlotBits;
FoundText foundTexts[foundTextSlots];

std::u16string_view lookUpString(std::uint32_t id) {
  // With a buffer size of 0, LoadStringW answers a read-only pointer into the
  // resource itself, which is not NUL-terminated.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(ownModule, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length)};
}

// What the guard of a host call keeps of a structured exception raised inside
// it.
struct CaughtException {
  bool raised;
  EXCEPTION_RECORD record;
};

// The guard of the host call running now, for the filter. Host code is called
// only while the plug-in's lock is held, so one thread at a time is inside a
// guard; a nested one (host code calling back into the plug-in, which calls
// host code again) saves and restores it.
CaughtException* activeGuard = nullptr;

}  // namespace
}  // namespace hx::platform

// The filter of the guarded region below: keeps the exception's record and
// has it handled there, which unwinds the host code's frames to the end of the
// region. Named by the region's scope table, hence its plain name.
extern "C" __attribute__((used)) LONG hxHostCallFilter(EXCEPTION_POINTERS* pointers, void*) {
  hx::platform::CaughtException& caught = *hx::platform::activeGuard;
  caught.raised = true;
  caught.record = *pointers->ExceptionRecord;
  return EXCEPTION_EXECUTE_HANDLER;
}

namespace hx::platform {
namespace {

// Runs call(context) inside a region with a frame-based handler, as __try and
// __except(EXCEPTION_EXECUTE_HANDLER) would: an exception raised inside is
// kept in *caught and ends the region, its frames unwound by the system. GCC
// offers no __try, so the region is marked by hand in the function's unwind
// data (the scope table of __C_specific_handler: start, end, filter, target).
// The function holds nothing that needs a destructor, keeps its own section
// (the directives return to it by name) and is never inlined or cloned: its
// labels exist once.
__attribute__((noinline, noclone, section(".text$hx_host_call"))) bool runGuarded(
    void (*call)(void*), void* context, CaughtException* caught) {
  caught->raised = false;
  CaughtException* const outer = activeGuard;
  activeGuard = caught;
  asm volatile(
      ".l_hx_host_call_start:\n\t"
      ".seh_handler __C_specific_handler, @except\n\t"
      ".seh_handlerdata\n\t"
      ".long 1\n\t"
      ".rva .l_hx_host_call_start, .l_hx_host_call_end, hxHostCallFilter, .l_hx_host_call_end\n\t"
      ".section .text$hx_host_call,\"x\"" ::
          : "memory");
  call(context);
  asm volatile(
      "nop\n"
      ".l_hx_host_call_end:\n\t"
      "nop" ::
          : "memory");
  activeGuard = outer;
  return caught->raised;
}

}  // namespace

void callHost(void (*call)(void* context), void* context) {
  CaughtException caught;
  if (!runGuarded(call, context, &caught)) return;
  HostException exception;
  exception.code = caught.record.ExceptionCode;
  exception.flags = caught.record.ExceptionFlags;
  exception.parameterCount =
      std::min<DWORD>(caught.record.NumberParameters, HostException::kMaxParameters);
  for (std::uint32_t i = 0; i < exception.parameterCount; ++i) {
    exception.parameters[i] = caught.record.ExceptionInformation[i];
  }
  throw exception;
}

void enterPluginLock() { EnterCriticalSection(&pluginLock); }
void leavePluginLock() { LeaveCriticalSection(&pluginLock); }

void* findEntryPoint(Handle module, const char* name) {
  // GetProcAddress with a null module would search the host's own executable.
  if (module == 0) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

std::intptr_t sendToWindow(Handle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
  if (window == 0) return 0;
  return callHostFunction(&SendMessageW, reinterpret_cast<HWND>(window), message, wParam, lParam);
}

void setOwnerWindow(Handle window) { ownerWindow = window; }

std::u16string_view loadString(std::uint32_t id) {
  // The string table lies in the library's read-only resources for as long as
  // it is loaded: each text is looked up once and its place kept.
  const std::size_t start = (id * 2654435761u) >> (32 - foundTextSlotBits);
  for (std::size_t probe = 0; probe < foundTextSlots; ++probe) {
    FoundText& slot = foundTexts[(start + probe) % foundTextSlots];
    if (slot.kept && slot.id == id) return slot.text;
    if (!slot.kept) {
      slot = {true, id, lookUpString(id)};
      return slot.text;
    }
  }
  return lookUpString(id);  // every slot taken by another text
}

Handle loadSymbolBitmap() {
  HANDLE bitmap = LoadImageW(ownModule, L"LXtal", IMAGE_BITMAP, 0, 0, 0);
  return reinterpret_cast<Handle>(bitmap);
}

void deleteBitmap(Handle bitmap) {
  if (bitmap != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}

std::uint64_t highResolutionTicks() {
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  return static_cast<std::uint64_t>(ticks.QuadPart);
}

void raiseToCaller(Failure failure) {
  DWORD code = HEPXTAL_STATUS_RANGE_ERROR;
  if (failure == Failure::Overflow) code = HEPXTAL_STATUS_OVERFLOW_ERROR;
  if (failure == Failure::NoMemory) code = HEPXTAL_STATUS_NO_MEMORY;
  RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  // RaiseException does not return for a non-continuable exception.
  for (;;) ExitProcess(code);
}

void raiseToCaller(const HostException& exception) {
  ULONG_PTR parameters[HostException::kMaxParameters];
  for (std::uint32_t i = 0; i < exception.parameterCount; ++i) {
    parameters[i] = exception.parameters[i];
  }
  RaiseException(exception.code, exception.flags, exception.parameterCount,
                 exception.parameterCount > 0 ? parameters : nullptr);
  // A handler that continues execution lands here, but the host code that
  // raised is gone: the call cannot go on, as for any exception that cannot be
  // continued.
  RaiseException(STATUS_NONCONTINUABLE_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  for (;;) ExitProcess(STATUS_NONCONTINUABLE_EXCEPTION);
}

}  // namespace hx::platform

// The C++ runtime's default terminate handler prints the type of an uncaught
// exception, demangled, to the standard error stream; the demangler and the
// printf family it pulls in made up a third of the DLL. A host's plug-in has
// no console to print to: ending the process as that handler does is all that
// is kept. No exception leaves an export, so this is reached only by a fault.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// Load and unload do only what must happen there: create and destroy the lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    hx::platform::ownModule = instance;
    InitializeCriticalSection(&hx::platform::pluginLock);
  } else if (reason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&hx::platform::pluginLock);
  }
  return TRUE;
}
