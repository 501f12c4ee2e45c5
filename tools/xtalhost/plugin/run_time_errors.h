// The plug-in raises a failed run-time check as a structured exception once it
// has released its lock. MinGW's catch (...) does not see those, so a vectored
// handler turns each into one message naming the export, and ends the program.
#pragma once

#include "exit_status/exit_status.h"

namespace xtalhost {

void installRunTimeErrorHandler();

// Names the export being called, for the message; calls do not nest.
class ActiveExport {
 public:
  explicit ActiveExport(const char* name);
  ~ActiveExport();
  ActiveExport(const ActiveExport&) = delete;
  ActiveExport& operator=(const ActiveExport&) = delete;
};

}  // namespace xtalhost
