// The only interface between the plug-in core and the operating system.
// One implementation per target: platform_win32.cpp (the product) and
// platform_posix.cpp (the portable build used for sanitizers and fuzzing).
#pragma once

#include <cstdint>
#include <string_view>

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
// Answers 0 for window 0.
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

}  // namespace hx::platform
