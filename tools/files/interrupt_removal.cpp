#include <atomic>
#include <cstring>

#include "files/interrupt_removal.h"
#include "files/interrupt_slots.h"

namespace xtal {

namespace {

// Each slot is free, being filled, ready, or taken by the handler, which
// only reads a ready slot and takes it first: a slot taken is never freed,
// and its path is never changed under the handler.
enum State : int { kFree, kFilling, kReady, kTaken };

struct Slot {
  std::atomic<int> state{kFree};
  char* path = nullptr;
  void* guard = nullptr;
};

constexpr int kSlots = 64;
Slot slots[kSlots];

}  // namespace

void takeEveryFile(void (*remove)(const char* path, void* guard)) {
  for (Slot& slot : slots) {
    int ready = kReady;
    if (slot.state.compare_exchange_strong(ready, kTaken)) remove(slot.path, slot.guard);
  }
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path, void* guard) {
  installInterruptHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!slots[i].state.compare_exchange_strong(free, kFilling)) continue;
    delete[] slots[i].path;
    slots[i].path = new char[path.size() + 1];
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].guard = guard;
    slots[i].state.store(kReady);
    slot_ = i;
    return;
  }
}

bool RemovedOnInterrupt::forget() {
  if (slot_ < 0) return true;
  int ready = kReady;
  const bool forgotten = slots[slot_].state.compare_exchange_strong(ready, kFree);
  slot_ = -1;
  return forgotten;
}

}  // namespace xtal
