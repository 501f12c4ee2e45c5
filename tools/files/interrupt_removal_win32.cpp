#include <windows.h>

#include <mutex>

#include "files/interrupt_removal.h"
#include "files/interrupt_slots.h"
#include "files/windows_path.h"

namespace xtal {

namespace {

// Runs on a thread of its own. The program then ends as an interrupted
// console program does, with STATUS_CONTROL_C_EXIT (Wine's own handler
// would end it with 0, as if it had done its work).
BOOL WINAPI removeTheFiles(DWORD) {
  takeEveryFile([](const char* path, void* guard) {
    if (guard != nullptr) CloseHandle(guard);
    DeleteFileW(widePath(path).c_str());
  });
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void installInterruptHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(removeTheFiles, TRUE); });
}

// A console's children get its events themselves.
InterruptPassedOn::InterruptPassedOn(long) {}
InterruptPassedOn::~InterruptPassedOn() = default;

}  // namespace xtal
