// How a double raises the fault it was armed with, as the host library it
// stands for would: a structured exception on Windows, a C++ exception in the
// portable build.
#pragma once

#include "doubles.h"

#ifdef _WIN32
#include <windows.h>
#endif

[[noreturn]] inline void raiseFault(const DoubleFault& fault) {
#ifdef _WIN32
  if (fault.code == kAccessViolation) {
    *reinterpret_cast<volatile int*>(fault.parameters[1]) = 0;
  } else {
    ULONG_PTR parameters[15];
    for (std::uint32_t i = 0; i < fault.parameterCount; ++i) parameters[i] = fault.parameters[i];
    RaiseException(fault.code, fault.flags, fault.parameterCount, parameters);
  }
  // Only a host that continues execution gets here; a library cannot go on.
  for (;;) ExitProcess(fault.code);
#else
  throw fault;
#endif
}
