#pragma once
// Throttling: cores slowed by heat or power limits show as a throughput
// that sinks over the run. Compared as windows of whole seconds against the
// run's first window, so a single disturbed second does not count.

#include <cstdint>
#include <vector>

constexpr int32_t LoadThrottleWindow = 5;     // seconds
constexpr double LoadThrottleDrop = 0.10;     // more than 10 % below the first window

struct TThrottle {
  bool Throttled = false;
  int32_t WorstStart = -1;  // first second of the slowest window; -1: too short a run
  double WorstRatio = 1.0;  // its mean against the first window's
};

// PerSecond: one throughput sample per second. The first Skip seconds are
// left out (start-up); then every window of Window consecutive seconds is
// set against the first one.
TThrottle DetectThrottle(const std::vector<double>& PerSecond, int32_t Skip = 1,
                         int32_t Window = LoadThrottleWindow, double Drop = LoadThrottleDrop);
