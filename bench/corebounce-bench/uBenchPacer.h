#pragma once
// Frame pacing as the window does it: a frame starts at most every PaceMs
// milliseconds, and the thread sleeps in steps of at most 1 ms until then,
// so the workers have gone to sleep by the next frame as they do under the
// window. PaceMs 0: back to back, no sleep at all.
//
// A paced frame drawn through the job runner has its workers woken ahead:
// the pacer tells the runner when the frame will start, the runner's
// wake-up lead before it, so the workers are up when it does.

#include <chrono>
#include <cstdint>

class TMultiCoreThreadManager;

class TBenchPacer {
public:
  explicit TBenchPacer(int32_t PaceMs) : FPace(std::chrono::milliseconds(PaceMs)) {}

  // Call before each frame: waits until the pace allows it, then counts the
  // frame as started now. Runner: the job runner that will draw the frame,
  // woken ahead of it; null: none.
  void Wait(TMultiCoreThreadManager* Runner = nullptr);
  int32_t PaceMs() const { return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(FPace).count()); }

private:
  using TClock = std::chrono::steady_clock;
  TClock::duration FPace;
  TClock::time_point FLast{};
  bool FStarted = false;
};
