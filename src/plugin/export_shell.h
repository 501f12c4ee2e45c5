// The frame of every exported function: the body runs inside it, and a failed
// run-time check, an exhausted heap or an exception of host code that the
// body called is raised to the caller only after the body has unwound, so
// that the lock is released and temporaries are freed. No C++ exception
// leaves an export.
//
// The frames:
//   unlockedCall    the exports that touch no shared state;
//   lockedCall      the body runs under PluginLock, with the call's language
//                   stored first when the export has one;
//   relockingCall   the two exports that hand over to another export's body
//                   mid-call (NumChgCompo to ChangeCompo's, PrintCompo to
//                   GetCompo's) release the lock in between: their body takes
//                   it for each step through underLock.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "checks/run_time_error.h"
#include "platform/platform.h"
#include "plugin/plugin_state.h"

namespace hx::plugin {

// Arguments as they arrive in a register or an 8-byte stack slot: only the low
// 16 bits (a 16-bit argument) or the low 8 bits (a boolean) are defined.
using Arg16 = std::uintptr_t;
using ArgBool = std::uintptr_t;

inline std::uint16_t word16(Arg16 argument) { return static_cast<std::uint16_t>(argument); }
inline bool boolean(ArgBool argument) { return static_cast<std::uint8_t>(argument) != 0; }

// Runs body(shared state) while holding PluginLock: the one place the lock is
// taken.
template <typename Body>
auto underLock(Body&& body) {
  PluginLock lock;
  return body(shared());
}

// The same with the call's language stored first.
template <typename Body>
auto underLock(std::uint16_t language, Body&& body) {
  return underLock([&](SharedState& state) {
    state.Language = language;
    return body(state);
  });
}

template <typename Body>
auto unlockedCall(Body&& body) {
  platform::Failure failure = platform::Failure::Range;
  bool raisedByHost = false;
  platform::HostException hostException;
  try {
    return body();
  } catch (const platform::HostException& exception) {
    raisedByHost = true;
    hostException = exception;
  } catch (const checks::RunTimeError& error) {
    failure = error.failure;
  } catch (const std::bad_alloc&) {
    failure = platform::Failure::NoMemory;
  } catch (const std::length_error&) {
    failure = platform::Failure::NoMemory;
  } catch (...) {
    failure = platform::Failure::Range;
  }
  if (raisedByHost) platform::raiseToCaller(hostException);
  platform::raiseToCaller(failure);
}

template <typename Body>
auto lockedCall(Body&& body) {
  return unlockedCall([&] { return underLock(body); });
}

template <typename Body>
auto lockedCall(Arg16 language, Body&& body) {
  return unlockedCall([&] { return underLock(word16(language), body); });
}

template <typename Body>
auto relockingCall(Body&& body) {
  return unlockedCall(body);
}

}  // namespace hx::plugin
