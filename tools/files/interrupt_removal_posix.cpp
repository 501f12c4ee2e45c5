#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "files/interrupt_removal.h"
#include "files/interrupt_slots.h"

namespace xtal {

namespace {

std::atomic<pid_t> child{0};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction before[kSignalCount];

void removeTheFiles(int signal) {
  takeEveryFile([](const char* path, void*) { unlink(path); });
  const pid_t running = child.load();
  if (running > 0) kill(running, signal);
  // The signal's own course: its action from before, once this handler
  // returns and the signal is no longer blocked.
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) sigaction(signal, &before[i], nullptr);
  }
  raise(signal);
}

}  // namespace

void installInterruptHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      struct sigaction now {};
      sigaction(kSignals[i], nullptr, &now);
      if (now.sa_handler == SIG_IGN) continue;  // nohup, a background job: stays ignored
      struct sigaction handler {};
      handler.sa_handler = removeTheFiles;
      sigemptyset(&handler.sa_mask);
      handler.sa_flags = SA_RESTART;
      sigaction(kSignals[i], &handler, &before[i]);
    }
  });
}

InterruptPassedOn::InterruptPassedOn(long running) {
  installInterruptHandlers();
  child.store(static_cast<pid_t>(running));
}

InterruptPassedOn::~InterruptPassedOn() { child.store(0); }

}  // namespace xtal
