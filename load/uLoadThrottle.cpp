/*
 * Compares each later window of seconds with the first one, keeping only that window's sum, a ring
 * of the latest seconds and the slowest ratio so far. DetectThrottle feeds a finished run through
 * the same watch, so both ways agree.
 */
#include "load/uLoadThrottle.h"

#include <algorithm>
#include <numeric>

TThrottleWatch::TThrottleWatch(int32_t Skip, int32_t Window, double Drop)
    : FSkip(std::max(Skip, 0)), FWindow(std::max(Window, 1)), FDrop(Drop), FRecent(size_t(FWindow), 0.0) {}

double TThrottleWatch::FirstWindowMean() const {
  return FSeen - FSkip >= FWindow ? FFirstSum / FWindow : 0;
}

void TThrottleWatch::Add(double PerSecond) {
  const int64_t Index = FSeen++ - FSkip;  // seconds since the skipped ones
  if (Index < 0)
    return;
  FRecent[size_t(Index % FWindow)] = PerSecond;
  if (Index < FWindow) {
    FFirstSum += PerSecond;
    return;
  }
  const double First = FFirstSum / FWindow;
  // Without throughput in the first window there is nothing to divide by, and the result keeps its
  // defaults.
  if (First <= 0)
    return;
  // Summed afresh each second: five additions, and no drift over a long run.
  const double Ratio = std::accumulate(FRecent.begin(), FRecent.end(), 0.0) / FWindow / First;
  if (FResult.WorstStart < 0 || Ratio < FResult.WorstRatio) {
    FResult.WorstRatio = Ratio;
    // With Skip 1 and Window 5 the first comparison comes at Index 5 and starts at second 5 - 5 +
    // 1 + 1 = 2.
    FResult.WorstStart = int32_t(std::min<int64_t>(Index - FWindow + 1 + FSkip, INT32_MAX));
  }
  FResult.Throttled = FResult.WorstRatio < 1.0 - FDrop;
}

TThrottle DetectThrottle(const std::vector<double>& PerSecond, int32_t Skip, int32_t Window, double Drop) {
  TThrottleWatch Watch(Skip, Window, Drop);
  for (const double V : PerSecond)
    Watch.Add(V);
  return Watch.Result();
}
