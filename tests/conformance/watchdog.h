// Runs a part of a test on another thread and ends the program with a failure
// when it does not finish in time: a thread stuck in the plug-in holds its
// lock, so no later test could run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "test_host.h"

namespace hxtest {

inline void finishOrEndProgram(const std::function<void()>& call, std::chrono::seconds timeout,
                               const char* what) {
  if (finishesOnOtherThread(call, static_cast<int>(timeout.count() * 1000))) return;
  std::fprintf(stderr, "%s: not finished after %lld s, deadlocked\n", what,
               static_cast<long long>(timeout.count()));
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace hxtest
