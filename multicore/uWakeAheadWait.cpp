/*
 * Splits one wait into two legs, up to the rouse time and then up to the due time; FRoused marks
 * the switch and limits the wait to one WakeAhead call.
 */
#include "multicore/uWakeAheadWait.h"

#include "multicore/uMultiCore.h"

#include "multicore/uStandby.h"

#include <algorithm>
#include <chrono>
#include <thread>

TWakeAheadWait::TWakeAheadWait(TMultiCoreThreadManager* Runner, int64_t DueNs)
    : FRunner(Runner),
      FDue(DueNs),
      FRouseAt(Runner != nullptr ? DueNs - Runner->WakeAheadLeadNs() : DueNs),
      FRoused(Runner == nullptr) {}

int64_t TWakeAheadWait::Step(int64_t NowNs, int64_t MaxStepNs) {
  if (!FRoused && NowNs >= FRouseAt && NowNs < FDue) {
    FRunner->WakeAhead(FDue);
    FRoused = true;
  }
  const int64_t Until = FRoused ? FDue : FRouseAt;
  // With 2'500'000 ns left and a maximum of 1'000'000 this gives 1'000'000. The inner max keeps
  // the upper bound from falling below the lower, which clamp requires.
  return std::clamp<int64_t>(Until - NowNs, 1'000, std::max<int64_t>(MaxStepNs, 1'000));
}

void TWakeAheadWait::Finish() {
  // Without a Runner FRoused starts out true, so the null pointer is never used.
  if (FRoused) return;
  FRunner->WakeAhead(FDue);
  FRoused = true;
}

void TWakeAheadWait::SleepUntilDue(int64_t MaxStepNs) {
  for (int64_t Now = StandbyClockNs(); Now < FDue; Now = StandbyClockNs())
    std::this_thread::sleep_for(std::chrono::nanoseconds(Step(Now, MaxStepNs)));
  Finish();
}
