// The files that interrupt_removal.h removes, kept where a signal handler
// may read them: shared by interrupt_removal.cpp and the systems' handlers.
#pragma once

namespace xtal {

// Installs the system's handlers once, on the first file registered
// (interrupt_removal_posix.cpp, interrupt_removal_win32.cpp).
void installInterruptHandlers();

// Takes every file registered and not forgotten, and hands each to remove
// with its guard; a file taken is never handed again nor forgotten. Safe in
// a signal handler: no allocation, no lock.
void takeEveryFile(void (*remove)(const char* path, void* guard));

}  // namespace xtal
