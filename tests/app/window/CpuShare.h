#pragma once
// How busy the program is while the picture stands still: the CPU time of the
// main thread and of the whole process over a stretch of the event loop, as
// shares of one core. The in-process stand-still tests and the minimised
// probe measure it the same way.

#include "tests/app/window/ProbeLoop.h"

#include <ctime>

// How long a stand-still is measured.
constexpr int StandStillMs = 2000;

struct TCpuShare {
  double MainThread = 0;  // of one core
  double Process = 0;     // all threads together, of one core
};

inline double ClockSeconds(clockid_t Clock) {
  timespec T{};
  clock_gettime(Clock, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Runs the event loop (waiting for events, as the program does) for Ms;
// called on the main thread.
inline TCpuShare MeasureCpuShareFor(int Ms) {
  const double Wall0 = ClockSeconds(CLOCK_MONOTONIC);
  const double Thread0 = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double Process0 = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  RunEventsFor(Ms);
  const double Wall = ClockSeconds(CLOCK_MONOTONIC) - Wall0;
  return {(ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - Thread0) / Wall,
          (ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - Process0) / Wall};
}
