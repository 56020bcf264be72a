#pragma once
// How many workers of the batch that is out have not yet run their queue,
// so that the manager can sleep in the kernel until the last one is done
// instead of polling. It does so only on a crowded machine: there a poll's
// yield hands its CPU to another thread for a whole time slice (several
// milliseconds), and the batch's end is seen that late; a thread that slept
// is run again at once when it is woken. On a quiet machine the manager
// polls, which sees the end within a microsecond, where a wake-up would
// cost tens.
//
// The tally only decides when the manager looks again; whether the batch is
// done is still read from the workers' busy flags and suspend words, so a
// wake-up that came early or late costs a look, never a wrong answer.

#include <atomic>
#include <cstdint>

class TMultiCoreBatchTally {
public:
  // The manager, before it resumes the batch's workers: Workers of them
  // have a queue to run.
  void Start(int32_t Workers);
  // A worker that has run its queue (or was ended by a job that raised),
  // before it clears its busy flag: the last one wakes a sleeping manager.
  void WorkerDone();
  // The manager: sleeps until every worker of the batch is done, at most
  // TimeoutNs; returns at once when they are.
  void WaitUntilDone(int64_t TimeoutNs);
  int32_t Left() const { return static_cast<int32_t>(FLeft.load(std::memory_order_acquire)); }

private:
  // The manager announces its sleep before it looks at the count, the last
  // worker counts down before it looks at the announcement (both
  // sequentially consistent): either the manager sees 0 and stays up, or
  // the worker sees it waiting and wakes it. The futex sleeps only while
  // the count is still the one the manager saw, so a count-down in between
  // sends it round once more rather than to sleep.
  alignas(64) std::atomic<uint32_t> FLeft{0};
  std::atomic<bool> FManagerAsleep{false};
};
