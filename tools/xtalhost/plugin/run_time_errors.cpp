/*
 * Ends the program with one message when the plug-in raises one of three known status codes.
 * ActiveExport records the running export's name, and the vectored handler reads it.
 */
#include "xtalhost/plugin/run_time_errors.h"

#include <windows.h>

#include <cstdio>

#include "hepxtal.h"

namespace xtalhost {
namespace {

// Kept per thread, so a failure on a thread that is not inside an export call is passed on.
thread_local const char* activeExport = nullptr;

const char* failureName(DWORD code) {
  switch (code) {
    case HEPXTAL_STATUS_RANGE_ERROR:
      return "a range error";
    case HEPXTAL_STATUS_OVERFLOW_ERROR:
      return "an overflow error";
    case HEPXTAL_STATUS_NO_MEMORY:
      return "an out-of-memory error";
    default:
      return nullptr;
  }
}

// Runs before any frame handler. Other exceptions, GCC's own C++ exceptions
// among them, go on their way.
LONG CALLBACK endOnRunTimeFailure(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  const char* failure = failureName(code);
  if (failure == nullptr || activeExport == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  std::fflush(stdout);
  std::fprintf(stderr, "xtalhost: %s raised %s (0x%08lX)\n", activeExport, failure,
               static_cast<unsigned long>(code));
  std::fflush(stderr);
  ExitProcess(xtal::kPluginFailure);
}

}  // namespace

// The 1 puts the handler at the front of the vectored handlers.
void installRunTimeErrorHandler() { AddVectoredExceptionHandler(1, endOnRunTimeFailure); }

ActiveExport::ActiveExport(const char* name) { activeExport = name; }
// Clears the name instead of restoring an earlier one, which is why calls must not nest.
ActiveExport::~ActiveExport() { activeExport = nullptr; }

}  // namespace xtalhost
