/*
 * Reads and sets the calling thread's timer slack through prctl, so Hold and Release must run on
 * the same thread.
 */
#include "multicore/uTimerSlack.h"

#include <sys/prctl.h>

uint64_t TTimerSlack::Current() {
  const int Slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  return Slack < 0 ? 0 : uint64_t(Slack);
}

bool TTimerSlack::Hold(uint64_t SlackNs) {
  // A repeated Hold ignores SlackNs, so FPrevious still has the slack from before the first.
  if (FHeld)
    return true;
  const uint64_t Previous = Current();
  if (Previous == 0 || prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(SlackNs), 0, 0, 0) != 0)
    return false;
  FPrevious = Previous;
  FHeld = true;
  return true;
}

void TTimerSlack::Release() {
  if (!FHeld)
    return;
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(FPrevious), 0, 0, 0);
  FHeld = false;
}
