/*
 * Looks for the window of seconds with the lowest mean throughput and reports throttling if it
 * lies far enough below the first.
 */
#include "uLoadThrottle.h"

#include <cstddef>
#include <numeric>

TThrottle DetectThrottle(const std::vector<double>& PerSecond, int32_t Skip, int32_t Window, double Drop) {
  TThrottle Result;
  // Two full windows must fit after the skipped seconds: Skip 1 and Window 5 need 11 samples.
  // Otherwise WorstStart stays -1.
  if (Window < 1 || Skip < 0 || int64_t(PerSecond.size()) < int64_t(Skip) + 2 * Window)
    return Result;
  auto Mean = [&](size_t Start) {
    return std::accumulate(PerSecond.begin() + long(Start), PerSecond.begin() + long(Start + size_t(Window)), 0.0) /
           Window;
  };
  const double First = Mean(size_t(Skip));
  // A first window without throughput gives no base for a ratio.
  if (First <= 0)
    return Result;
  // Windows move on by one second, so the early ones overlap the first.
  for (size_t Start = size_t(Skip) + 1; Start + size_t(Window) <= PerSecond.size(); ++Start) {
    const double Ratio = Mean(Start) / First;
    // The first window tried is always taken; later ones must be strictly lower, so the earliest
    // of equals stays.
    if (Result.WorstStart < 0 || Ratio < Result.WorstRatio) {
      Result.WorstRatio = Ratio;
      Result.WorstStart = int32_t(Start);
    }
  }
  Result.Throttled = Result.WorstStart >= 0 && Result.WorstRatio < 1.0 - Drop;
  return Result;
}
