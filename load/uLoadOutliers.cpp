/*
 * Groups the CPUs by model name, takes the median work per cycle of each large enough group and
 * flags the CPUs that stray too far from it.
 */
#include "load/uLoadOutliers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Values must not be empty, which the caller's minimum group size ensures.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

}  // namespace

std::vector<TPerCycleVerdict> PerCycleOutliers(const std::vector<std::string>& Models,
                                               const std::vector<std::optional<double>>& PerCycle,
                                               double Tolerance) {
  const size_t N = std::min(Models.size(), PerCycle.size());
  std::map<std::string, std::vector<double>> Groups;
  for (size_t i = 0; i < N; ++i)
    if (PerCycle[i] && std::isfinite(*PerCycle[i]) && *PerCycle[i] > 0)
      Groups[Models[i]].push_back(*PerCycle[i]);
  std::map<std::string, double> Medians;
  for (const auto& [Model, Values] : Groups)
    if (Values.size() >= LoadPerCycleMinGroup)
      Medians[Model] = Median(Values);
  std::vector<TPerCycleVerdict> Verdicts(PerCycle.size());
  for (size_t i = 0; i < N; ++i) {
    const auto M = Medians.find(Models[i]);
    if (M == Medians.end() || !PerCycle[i])
      continue;
    Verdicts[i].ModelMedian = M->second;
    // With a median of 2.0 and a tolerance of 0.15, 1.6 is off by 0.2 and flagged, 1.8 is not. A
    // zero, kept out of the medians, is still judged here.
    Verdicts[i].Outlier = std::abs(*PerCycle[i] / M->second - 1.0) > Tolerance;
  }
  return Verdicts;
}
