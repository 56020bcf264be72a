#pragma once
// The calling thread's timer slack: how late the kernel may wake a sleep.
// The frame loop sleeps in 1 ms steps, so it asks for a slack well below that
// for the life of the window and gives the old one back afterwards.

#include <cstdint>

class TTimerSlack {
public:
  static constexpr uint64_t FrameLoopSlackNs = 50'000;

  // Sets the slack to SlackNs, remembering the old one; false if refused.
  bool Hold(uint64_t SlackNs = FrameLoopSlackNs);
  // Gives the old slack back; harmless when nothing is held.
  void Release();
  bool Held() const { return FHeld; }

  // The calling thread's slack in nanoseconds, 0 if it cannot be read.
  static uint64_t Current();

private:
  bool FHeld = false;
  uint64_t FPrevious = 0;
};
