/*
 * Reduces frame times to order statistics and rates; the summary sorts its own copy once, because
 * both percentiles need ascending input.
 */
#include "report/uReportStats.h"

#include <algorithm>
#include <cmath>

double Percentile(const std::vector<double>& Sorted, double P) {
  if (Sorted.empty())
    return 0;
  // Five samples at P 95 give rank 0.95 x 4 = 3.8: element 3 plus 0.8 of the gap to element 4.
  const double Rank = std::clamp(P, 0.0, 100.0) / 100.0 * double(Sorted.size() - 1);
  const auto Below = size_t(std::floor(Rank));
  // At P 100 Below is already the last index.
  const size_t Above = std::min(Below + 1, Sorted.size() - 1);
  const double Fraction = Rank - double(Below);
  return Sorted[Below] + (Sorted[Above] - Sorted[Below]) * Fraction;
}

TTimeSummary Summarize(std::vector<double> Samples) {
  if (Samples.empty())
    return {};
  std::sort(Samples.begin(), Samples.end());
  return {Samples.front(), Percentile(Samples, 50), Percentile(Samples, 95), Samples.back()};
}

double FramesPerSecond(double Us) { return Us > 0 ? 1e6 / Us : 0; }

double MegapixelsPerSecond(double Pixels, double Us) { return Us > 0 ? Pixels / Us : 0; }

std::optional<double> ParallelEfficiency(double OneWorkerUs, double Us, int32_t Workers) {
  // The negated comparisons also turn away NaN.
  if (!(OneWorkerUs > 0) || !(Us > 0) || Workers < 1)
    return std::nullopt;
  return OneWorkerUs / (double(Workers) * Us);
}
