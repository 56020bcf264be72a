#include "multicore/uWakeList.h"

#include <algorithm>

#include <sched.h>

TMultiCoreWakeList::TMultiCoreWakeList(int32_t Capacity) : FItems(static_cast<size_t>(std::max(Capacity, 0))) {}

void TMultiCoreWakeList::Clear() {
  // Odd: being filled. Against Help's count-then-look (both sequentially
  // consistent): either a helper sees the odd round and leaves, or this sees
  // its count and waits for it; a counted helper only makes wake-up calls,
  // so the wait is short.
  FRound.fetch_add(1, std::memory_order_seq_cst);
  while (FHelpers.load(std::memory_order_seq_cst) != 0) sched_yield();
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
  for (;;) {
    const uint32_t Round = FRound.load(std::memory_order_acquire);
    if (Round % 2 != 0) {
      sched_yield();
      continue;
    }
    FHelpers.fetch_add(1, std::memory_order_seq_cst);
    if (FRound.load(std::memory_order_seq_cst) == Round) break;
    FHelpers.fetch_sub(1, std::memory_order_release);  // a new round began: look again
  }
  for (;;) {
    const int32_t Next = FNext.fetch_add(1, std::memory_order_acq_rel);
    if (Next >= FCount) break;
    FItems[static_cast<size_t>(Next)]->Kick();
  }
  FHelpers.fetch_sub(1, std::memory_order_release);
}
