#pragma once
// Frame pacing, kept apart from the clock so it can be tested without time.

#include <cstdint>

// Frames start at least this many milliseconds apart.
constexpr int64_t FramePeriodMs = 16;

// True when the next frame may start: more than FramePeriodMs - 1 ms have
// passed since LastFrame, or the clock went backwards (a wrapped or reset
// clock ends the wait rather than stalling it).
constexpr bool FramePaceReached(int64_t LastFrame, int64_t Now) {
  const int64_t Passed = Now - LastFrame;
  return Passed > FramePeriodMs - 1 || Passed < 0;
}

// The first millisecond at which FramePaceReached(LastFrame, ...) holds:
// the earliest the next frame may start.
constexpr int64_t NextFrameStartMs(int64_t LastFrame) { return LastFrame + FramePeriodMs; }

// The millisecond clock of the frame loop: CLOCK_MONOTONIC (steady_clock on
// Linux), so a millisecond M begins at M * 1'000'000 of that clock's
// nanoseconds.
int64_t MillisecondClock();

// Sleeps in 1 ms steps until FramePaceReached(LastFrame, Clock()).
template <typename TClock, typename TSleep>
void PaceFrame(int64_t LastFrame, TClock Clock, TSleep SleepOneMs) {
  while (!FramePaceReached(LastFrame, Clock()))
    SleepOneMs();
}
