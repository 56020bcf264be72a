#pragma once
// Summary statistics of per-frame render times.

#include <cstdint>
#include <optional>
#include <vector>

struct TTimeSummary {
  double Min = 0, Median = 0, P95 = 0, Max = 0;  // microseconds
};

// The P-th percentile (0 .. 100) of ascending Sorted, interpolating linearly
// between the two nearest ranks (rank P/100 x (n - 1), counted from 0), so
// P 0 is the minimum, 50 the usual median and 100 the maximum. 0 when empty.
double Percentile(const std::vector<double>& Sorted, double P);

// Min, median, 95th percentile and max of Samples (in any order).
TTimeSummary Summarize(std::vector<double> Samples);

// Frames per second when a frame takes Us microseconds; 0 for no time.
double FramesPerSecond(double Us);
// Megapixels per second when Pixels take Us microseconds; 0 for no time.
double MegapixelsPerSecond(double Pixels, double Us);
// T(1) / (N x T(N)): 1 for perfect scaling. Empty when either time is missing.
std::optional<double> ParallelEfficiency(double OneWorkerUs, double Us, int32_t Workers);
