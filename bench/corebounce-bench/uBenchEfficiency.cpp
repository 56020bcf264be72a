/*
 * Searches all rows for each banded row's 1-worker partner, and clears old efficiencies first, so
 * a repeated call starts afresh.
 */
#include "uBenchEfficiency.h"

#include "report/uReportStats.h"

void FillEfficiencies(std::vector<TBenchRun>& Runs) {
  for (TBenchRun& R : Runs) {
    R.Efficiency.reset();
    if (R.Mode != "banded")
      continue;
    for (const TBenchRun& One : Runs)
      if (One.Engine == R.Engine && One.Mode == R.Mode && One.Level == R.Level && One.Threads == 1)
        R.Efficiency = ParallelEfficiency(One.RenderUs.Median, R.RenderUs.Median, R.Threads);
  }
}
