// Parallel efficiency of a run's rows, against the right 1-worker row.
#include "uBenchEfficiency.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TBenchRun Row(const std::string& Engine, const std::string& Mode, int32_t Level, int32_t Threads, double Median) {
  TBenchRun R;
  R.Engine = Engine;
  R.Mode = Mode;
  R.Level = Level;
  R.Threads = Threads;
  R.RenderUs.Median = Median;
  return R;
}

TEST(BenchEfficiency, NeedsTheOneWorkerRowOfTheSameEngineModeAndLevel) {
  std::vector<TBenchRun> Runs{Row("corebounce", "banded", 10, 1, 1000), Row("corebounce", "banded", 10, 4, 500),
                              Row("openmp", "banded", 10, 4, 400),      Row("pixman", "single", 10, 1, 900),
                              Row("corebounce", "banded", 2, 4, 100),   Row("corebounce-child", "banded", 10, 1, 800),
                              Row("corebounce-child", "banded", 10, 8, 200)};
  Runs[1].Efficiency = 0.9;  // stale values are replaced
  FillEfficiencies(Runs);
  EXPECT_DOUBLE_EQ(*Runs[0].Efficiency, 1.0);
  EXPECT_DOUBLE_EQ(*Runs[1].Efficiency, 0.5);
  EXPECT_FALSE(Runs[2].Efficiency);  // no openmp row at 1 worker
  EXPECT_FALSE(Runs[3].Efficiency);  // single-thread rows have none
  EXPECT_FALSE(Runs[4].Efficiency);  // another level's 1-worker row does not count
  EXPECT_DOUBLE_EQ(*Runs[6].Efficiency, 0.5);  // the child's rows against the child's own
}

}  // namespace
