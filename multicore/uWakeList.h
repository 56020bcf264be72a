#pragma once
// The wake-up calls of one dispatch, shared out. The manager marks every
// worker resumed and lists those that sleep in the kernel; then it, and each
// listed worker as soon as it runs, take the next sleeper from the list and
// wake it. A wake-up call costs several microseconds (an inter-processor
// interrupt, dearer still in a virtual machine), so made one after the other
// by the manager alone they would hold back the last workers' start.

#include "multicore/uThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TMultiCoreWakeList {
public:
  explicit TMultiCoreWakeList(int32_t Capacity);

  // Filled by the manager only. A thread it marks resumed may get going
  // before the list is published (its futex call saw the change and did not
  // sleep); Help waits for the publication, so it never reads a list that is
  // being filled. Clear also waits until no helper is still at work on the
  // last list: a thread roused ahead of a batch helps while it reads as
  // suspended, so it may still be kicking when the manager moves on. After
  // Clear no helper holds an entry, so the listed threads may be freed.
  void Clear();
  void Add(TThread* Thread);  // dropped beyond the capacity (never: one entry per worker)
  // Hands the list to the helpers: they read it only after this.
  void Publish();
  // Wakes listed threads, one at a time, until none is left; any number of
  // threads may help at once, and each listed thread is woken once.
  void Help();

  int32_t Count() const { return FCount; }

private:
  // Odd while the manager fills the list, even once it is published.
  alignas(64) std::atomic<uint32_t> FRound{0};
  // Taken by every helper; kept off the line of the list itself.
  alignas(64) std::atomic<int32_t> FNext{0};
  // Helpers between their look at a published round and their last entry.
  std::atomic<int32_t> FHelpers{0};
  alignas(64) int32_t FCount = 0;
  std::vector<TThread*> FItems;
};
