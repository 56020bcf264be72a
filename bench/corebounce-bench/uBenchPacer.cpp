#include "uBenchPacer.h"

#include "multicore/uStandby.h"
#include "multicore/uWakeAheadWait.h"

#include <thread>

void TBenchPacer::Wait(TMultiCoreThreadManager* Runner) {
  if (FPace.count() == 0)
    return;
  if (FStarted) {
    const TClock::time_point Due = FLast + FPace;
    TWakeAheadWait Ahead(Runner, std::chrono::duration_cast<std::chrono::nanoseconds>(Due.time_since_epoch()).count());
    for (TClock::time_point Now = TClock::now(); Now < Due; Now = TClock::now())
      std::this_thread::sleep_for(std::chrono::nanoseconds(Ahead.Step(StandbyClockNs(), 1'000'000)));
    Ahead.Finish();
  }
  FLast = TClock::now();
  FStarted = true;
}
