#include "multicore/uWakeList.h"

#include <algorithm>

#include <sched.h>

TMultiCoreWakeList::TMultiCoreWakeList(int32_t Capacity) : FItems(static_cast<size_t>(std::max(Capacity, 0))) {}

void TMultiCoreWakeList::Clear() {
  FRound.fetch_add(1, std::memory_order_release);  // odd: being filled
  FCount = 0;
}

void TMultiCoreWakeList::Add(TThread* Thread) {
  if (FCount < static_cast<int32_t>(FItems.size())) FItems[static_cast<size_t>(FCount++)] = Thread;
}

void TMultiCoreWakeList::Publish() {
  FNext.store(0, std::memory_order_relaxed);
  // Even: published. A helper that sees it also sees the entries, the count
  // and the reset of FNext written before.
  FRound.fetch_add(1, std::memory_order_release);
}

void TMultiCoreWakeList::Help() {
  // Only a thread resumed before the publication waits here, and only while
  // the manager marks the remaining workers.
  while (FRound.load(std::memory_order_acquire) % 2 != 0) sched_yield();
  for (;;) {
    const int32_t Next = FNext.fetch_add(1, std::memory_order_acq_rel);
    if (Next >= FCount) return;
    FItems[static_cast<size_t>(Next)]->Kick();
  }
}
