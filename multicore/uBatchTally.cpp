/*
 * Counts a batch's workers down on one futex word that the manager sleeps on.
 */
#include "multicore/uBatchTally.h"

#include <algorithm>

#include "multicore/uFutex.h"

void TMultiCoreBatchTally::Start(int32_t Workers) {
  FLeft.store(static_cast<uint32_t>(std::max(Workers, 0)), std::memory_order_seq_cst);
}

void TMultiCoreBatchTally::WorkerDone() {
  // fetch_sub returns the count before subtracting, so 1 marks the last worker.
  if (FLeft.fetch_sub(1, std::memory_order_seq_cst) == 1 && FManagerAsleep.load(std::memory_order_seq_cst))
    FutexWakeOne(FLeft);
}

void TMultiCoreBatchTally::WaitUntilDone(int64_t TimeoutNs) {
  FManagerAsleep.store(true, std::memory_order_seq_cst);
  const uint32_t Seen = FLeft.load(std::memory_order_seq_cst);
  if (Seen != 0) FutexWaitFor(FLeft, Seen, TimeoutNs);
  // Relaxed suffices: a stale true costs only a needless wake call.
  FManagerAsleep.store(false, std::memory_order_relaxed);
}
