/*
 * Spaces frames by measuring each due time from the last actual start, so a late frame delays its
 * successors instead of causing a burst.
 */
#include "uBenchPacer.h"

#include "multicore/uWakeAheadWait.h"

void TBenchPacer::Wait(TMultiCoreThreadManager* Runner) {
  if (FPace.count() == 0)
    return;
  if (FStarted) {
    const TClock::time_point Due = FLast + FPace;
    // TClock is the steady clock StandbyClockNs reads.
    TWakeAheadWait(Runner, std::chrono::duration_cast<std::chrono::nanoseconds>(Due.time_since_epoch()).count())
        .SleepUntilDue(1'000'000);
  }
  FLast = TClock::now();
  FStarted = true;
}
