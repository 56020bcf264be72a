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

// Watches the throughput second by second in constant memory: the first
// Skip seconds are left out (start-up); then every window of Window
// consecutive seconds is set against the first one.
class TThrottleWatch {
public:
  explicit TThrottleWatch(int32_t Skip = 1, int32_t Window = LoadThrottleWindow, double Drop = LoadThrottleDrop);
  void Add(double PerSecond);
  const TThrottle& Result() const { return FResult; }
  double FirstWindowMean() const;  // 0 until the first window is complete

private:
  int32_t FSkip, FWindow;
  double FDrop;
  int64_t FSeen = 0;
  double FFirstSum = 0;
  std::vector<double> FRecent;  // the last FWindow seconds, as a ring
  TThrottle FResult;
};

// The same over a whole run's samples at once.
TThrottle DetectThrottle(const std::vector<double>& PerSecond, int32_t Skip = 1,
                         int32_t Window = LoadThrottleWindow, double Drop = LoadThrottleDrop);
