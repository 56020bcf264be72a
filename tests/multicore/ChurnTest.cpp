#include <gtest/gtest.h>

#include <vector>

#include "multicore/uMultiCore.h"

namespace {

// One slot per job; each job bumps only its own slot, so the counts are
// exact only if every job ran once per batch and its write reached the
// manager's thread through the hand-over.
struct alignas(64) TSlot {
  int Runs = 0;
};

void Bump(void* Data) { ++static_cast<TSlot*>(Data)->Runs; }

void RunBatches(TMultiCoreThreadManager& Manager, std::vector<TSlot>& Slots, int Batches,
                int32_t SleepMs, bool Inline) {
  const int32_t Threads = Manager.ThreadCount();
  for (int b = 0; b < Batches; ++b) {
    for (size_t j = 0; j < Slots.size(); ++j) {
      // Mix least-loaded and explicit (partly out-of-range) indices.
      const int32_t Index = (j % 3 == 0) ? -1 : static_cast<int32_t>(j * 7 % (Threads + 2));
      Manager.AddJob(Bump, &Slots[j], Index, 1);
    }
    Manager.Dispatch(Inline);
    Manager.WaitAll(SleepMs);
  }
}

TEST(MultiCoreChurnTest, ManyPoolsOfOneToSixteenWorkersRunEveryJobOnce) {
  for (int Cycle = 0; Cycle < 400; ++Cycle) {
    const int32_t Threads = 1 + Cycle % 16;
    const int Batches = Cycle % 4;  // 0: created and freed without a batch
    std::vector<TSlot> Slots(static_cast<size_t>(Threads * 2 + Cycle % 3));
    {
      TMultiCoreThreadManager Manager(Threads, 256, Cycle % 3 == 0);
      RunBatches(Manager, Slots, Batches, Cycle % 5 == 0 ? 1 : 0, Cycle % 7 == 6);
    }
    for (size_t j = 0; j < Slots.size(); ++j)
      ASSERT_EQ(Slots[j].Runs, Batches) << "cycle " << Cycle << " job " << j;
  }
}

TEST(MultiCoreChurnTest, ThroughTheGlobalManager) {
  for (int Cycle = 0; Cycle < 48; ++Cycle) {
    CreateMultiCore(1 + Cycle % 16, Cycle % 2 == 0);
    std::vector<TSlot> Slots(static_cast<size_t>(MultiCore->ThreadCount()));
    RunBatches(*MultiCore, Slots, 5, 0, false);
    FreeMultiCore();
    for (const TSlot& Slot : Slots) ASSERT_EQ(Slot.Runs, 5) << "cycle " << Cycle;
  }
}

TEST(MultiCoreChurnTest, LongRunOfBatchesLosesNoWakeUp) {
  TMultiCoreThreadManager Manager(16, 256, false);
  std::vector<TSlot> Slots(16);
  constexpr int Batches = 10000;  // crosses many rotation steps
  RunBatches(Manager, Slots, Batches, 0, false);
  for (const TSlot& Slot : Slots) ASSERT_EQ(Slot.Runs, Batches);
}

}  // namespace
