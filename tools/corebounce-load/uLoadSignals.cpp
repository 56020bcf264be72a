/*
 * Turns SIGINT and SIGTERM into a flag; exchange returns the earlier value, so a signal that finds
 * it already set takes the default action.
 */
#include "uLoadSignals.h"

#include <signal.h>

namespace {

std::atomic<bool>* StopFlag = nullptr;

// Only async-signal-safe work here: a lock-free store, or the default action.
void OnSignal(int Signal) {
  if (StopFlag->exchange(true)) {
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
  }
}

}  // namespace

void InstallStopSignals(std::atomic<bool>* Stop) {
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
  // Must come before sigaction, as the handler uses the pointer unchecked.
  StopFlag = Stop;
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
}
