#pragma once
// CPUs of one model should do the same work per clock cycle. One that does
// markedly less (or more) than the others of its model is worth a look:
// a core with a failing cache way, a sibling hardware thread loaded by
// something else, a core parked half the time by firmware.

#include <optional>
#include <string>
#include <vector>

constexpr double LoadPerCycleTolerance = 0.15;  // off the model's median by more than 15 %
constexpr size_t LoadPerCycleMinGroup = 3;      // a median of fewer CPUs says nothing
constexpr double LoadPerCycleMaxShared = 0.05;  // CPUs others took more of than this are not compared
constexpr double LoadPerCycleMinSeconds = 10;   // shorter runs vary too much to tell

struct TPerCycleVerdict {
  bool Outlier = false;
  std::optional<double> ModelMedian;  // the median of the CPUs of its model, where there are enough
};

// Models[i] and PerCycle[i] belong to CPU i of the list (absent: not measured,
// and left out of the medians too).
std::vector<TPerCycleVerdict> PerCycleOutliers(const std::vector<std::string>& Models,
                                               const std::vector<std::optional<double>>& PerCycle,
                                               double Tolerance = LoadPerCycleTolerance);
