// Percentiles, summaries and the derived figures the reports give (report/uReportStats.h).
#include "report/uReportStats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReportStats, PercentileInterpolatesBetweenNearestRanks) {
  struct TCase {
    std::vector<double> Sorted;
    double P, Expected;
  };
  // The rank counts from 0 and is P / 100 * (n - 1). For P95 of {1, 2, 3, 4} it is 2.85, which
  // gives 3 + 0.85 * (4 - 3) = 3.85; for the ten values it is 8.55, which gives 90 + 0.55 * 10 =
  // 95.5. No samples give 0.
  const TCase Cases[] = {
      {{}, 50, 0},
      {{7}, 0, 7},
      {{7}, 50, 7},
      {{7}, 100, 7},
      {{1, 2}, 50, 1.5},
      {{1, 2, 3}, 50, 2},
      {{1, 2, 3, 4}, 50, 2.5},
      {{1, 2, 3, 4}, 95, 3.85},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 95, 95.5},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 0, 10},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 100, 100},
      {{1, 2, 3}, -5, 1},   // clamped to the minimum
      {{1, 2, 3}, 250, 3},  // clamped to the maximum
  };
  for (const TCase& C : Cases)
    EXPECT_NEAR(Percentile(C.Sorted, C.P), C.Expected, 1e-9) << "P" << C.P << " of " << C.Sorted.size();
}

TEST(ReportStats, SummarySortsItsSamples) {
  std::vector<double> Samples;
  // Fed in descending order, so the figures hold only if Summarize sorts. P95 has rank 94.05,
  // between 95 and 96.
  for (int i = 100; i >= 1; --i)
    Samples.push_back(i);
  const TTimeSummary S = Summarize(Samples);
  EXPECT_EQ(S.Min, 1);
  EXPECT_EQ(S.Max, 100);
  EXPECT_NEAR(S.Median, 50.5, 1e-9);
  EXPECT_NEAR(S.P95, 95.05, 1e-9);

  const TTimeSummary Empty = Summarize({});
  EXPECT_EQ(Empty.Min, 0);
  EXPECT_EQ(Empty.Max, 0);
}

TEST(ReportStats, OneSlowFrameMovesTheMaxButNotTheMedian) {
  std::vector<double> Samples(99, 1000.0);
  Samples.push_back(50000);
  const TTimeSummary S = Summarize(Samples);
  EXPECT_EQ(S.Median, 1000);
  // Rank 94.05 still falls among the 99 equal samples; the slow one is at rank 99.
  EXPECT_EQ(S.P95, 1000);
  EXPECT_EQ(S.Max, 50000);
}

TEST(ReportStats, DerivedFigures) {
  // Times are in microseconds: 1000 of them per frame make 1000 frames a second. A time of 0 gives
  // 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(FramesPerSecond(1000), 1000);
  EXPECT_DOUBLE_EQ(FramesPerSecond(0), 0);
  EXPECT_DOUBLE_EQ(MegapixelsPerSecond(2e6, 1000), 2000);
  EXPECT_DOUBLE_EQ(MegapixelsPerSecond(2e6, 0), 0);

  // One-thread time over time times threads: 1000 / (250 * 4) = 1. A zero in any argument gives an
  // empty optional, so test before dereferencing.
  EXPECT_DOUBLE_EQ(*ParallelEfficiency(1000, 250, 4), 1.0);
  EXPECT_DOUBLE_EQ(*ParallelEfficiency(1000, 500, 4), 0.5);
  EXPECT_DOUBLE_EQ(*ParallelEfficiency(1000, 1000, 1), 1.0);
  EXPECT_FALSE(ParallelEfficiency(0, 250, 4));
  EXPECT_FALSE(ParallelEfficiency(1000, 0, 4));
  EXPECT_FALSE(ParallelEfficiency(1000, 250, 0));
}

}  // namespace
