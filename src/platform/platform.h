// The only interface between the plug-in core and the operating system.
// One implementation per target: platform_win32.cpp (the product) and
// platform_posix.cpp (the portable build used for sanitizers and fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace hx::platform {

// A host-side handle: window, module or bitmap. Always 64 bits wide.
using Handle = std::uint64_t;

// The plug-in's single recursive lock. Created when the library is loaded and
// destroyed when it is unloaded; enter and leave must pair on one thread.
void enterPluginLock();
void leavePluginLock();

// Looks up an exported entry point of a host-loaded library. Answers null when
// the entry point is missing, and for module 0 without asking the system.
void* findEntryPoint(Handle module, const char* name);

// Sends a message synchronously to a host window and answers its result.
// Answers 0 for window 0. The window's code is host code (see callHost).
std::intptr_t sendToWindow(Handle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);

// Keeps the host's application window as owner window of the UI framework.
void setOwnerWindow(Handle window);

// A string of the library's own string table; empty when the id has no text.
// The view stays valid while the library is loaded. Caller holds the plug-in
// lock.
std::u16string_view loadString(std::uint32_t id);

// A new bitmap of the library's own resource "LXtal", owned by the caller;
// 0 when it cannot be loaded.
Handle loadSymbolBitmap();

// Deletes a bitmap obtained from loadSymbolBitmap; does nothing for 0.
void deleteBitmap(Handle bitmap);

// A reading of the high-resolution clock, for seeding random draws.
std::uint64_t highResolutionTicks();

// How a failed run-time check reaches the caller of an export.
enum class Failure { Range, Overflow, NoMemory };

// Raises the failure to the caller of the export. Called only once the export
// has released its lock and freed its temporaries.
[[noreturn]] void raiseToCaller(Failure failure);

// An exception that host code raised inside a call from the plug-in, as it was
// caught where the plug-in made the call: on Windows a structured exception
// (an access violation in a faulty library, say), kept as its code, flags and
// parameters; in the portable build the C++ exception itself. It travels
// through the core as a C++ exception, so that the lock is released and the
// temporaries are freed, and is raised again, unchanged, to the caller of the
// export.
// The core only copies it; each build keeps what its own raising needs. (No
// member initializers: the export frame keeps one on every call, filled only
// when host code raised.)
struct HostException {
#ifdef _WIN32
  static constexpr std::size_t kMaxParameters = 15;

  std::uint32_t code;
  std::uint32_t flags;
  std::uint32_t parameterCount;
  std::uintptr_t parameters[kMaxParameters];
#else
  std::exception_ptr thrown;
#endif
};

// Runs host code, call(context), with the plug-in's lock held. Returns when
// it returns; throws HostException when it raised an exception, once the host
// code's frames are unwound.
void callHost(void (*call)(void* context), void* context);

// T itself, where template argument deduction does not look.
template <typename T>
struct NotDeduced {
  using Type = T;
};

// Calls a host function through callHost: its answer, or HostException.
template <typename Result, typename... Parameters>
Result callHostFunction(Result (*function)(Parameters...),
                        typename NotDeduced<Parameters>::Type... arguments);

// Raises what the host code raised to the caller of the export: the same
// code, flags and parameters, or the same C++ exception. Called only once the
// export has released its lock and freed its temporaries.
[[noreturn]] void raiseToCaller(const HostException& exception);

template <typename Result, typename... Parameters>
Result callHostFunction(Result (*function)(Parameters...),
                        typename NotDeduced<Parameters>::Type... arguments) {
  // Nothing in the call's frame needs a destructor: under Wine a structured
  // exception unwinds it without running any.
  struct Call {
    Result (*function)(Parameters...);
    std::tuple<Parameters...> arguments;
    std::conditional_t<std::is_void_v<Result>, char, Result> result;
  } call{function, {arguments...}, {}};
  callHost(
      [](void* context) {
        Call& made = *static_cast<Call*>(context);
        if constexpr (std::is_void_v<Result>) {
          std::apply(made.function, made.arguments);
        } else {
          made.result = std::apply(made.function, made.arguments);
        }
      },
      &call);
  if constexpr (!std::is_void_v<Result>) return call.result;
}

}  // namespace hx::platform
