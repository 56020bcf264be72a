#include "uBenchPacer.h"

#include "multicore/uMultiCore.h"

#include <algorithm>
#include <thread>

void TBenchPacer::Wait(TMultiCoreThreadManager* Runner) {
  if (FPace.count() == 0)
    return;
  if (FStarted) {
    const TClock::time_point Due = FLast + FPace;
    const TClock::duration Lead =
        Runner != nullptr ? std::chrono::nanoseconds(Runner->WakeAheadLeadNs()) : TClock::duration::zero();
    bool Woken = Runner == nullptr;
    for (TClock::time_point Now = TClock::now(); Now < Due; Now = TClock::now()) {
      if (!Woken && Now >= Due - Lead) {
        Runner->WakeAhead(std::chrono::duration_cast<std::chrono::nanoseconds>(Due.time_since_epoch()).count());
        Woken = true;
        continue;
      }
      const TClock::time_point Until = Woken ? Due : Due - Lead;
      std::this_thread::sleep_for(std::min<TClock::duration>(std::chrono::milliseconds(1), Until - Now));
    }
  }
  FLast = TClock::now();
  FStarted = true;
}
