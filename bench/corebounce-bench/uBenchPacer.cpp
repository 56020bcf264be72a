/*
 * Holds a frame back until the pace has passed since the previous start; a late frame shifts those
 * after it.
 */
#include "uBenchPacer.h"

#include <algorithm>
#include <thread>

void TBenchPacer::Wait() {
  if (FPace.count() == 0)
    return;
  if (FStarted)
    for (TClock::time_point Now = TClock::now(); Now - FLast < FPace; Now = TClock::now())
      std::this_thread::sleep_for(std::min<TClock::duration>(std::chrono::milliseconds(1), FPace - (Now - FLast)));
  FLast = TClock::now();
  FStarted = true;
}
