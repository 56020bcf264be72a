/*
 * Turns a load percentage and a stretch of time into a batch's end and CPU budget, for a whole
 * period or the rest of one.
 */
#include "load/uLoadDuty.h"

#include <algorithm>

TDutyBatch PlanDuty(int32_t Percent, int64_t StartNs, int64_t DeadlineNs, int64_t PeriodNs) {
  Percent = std::clamp(Percent, 1, 100);
  int64_t Length = std::max<int64_t>(PeriodNs, 1);
  // The last period ends with the run, its share cut to match.
  if (DeadlineNs != 0)
    Length = std::clamp<int64_t>(DeadlineNs - StartNs, 0, Length);
  TDutyBatch Batch;
  Batch.EndNs = StartNs + Length;
  Batch.Limited = Percent < 100;
  // At 50 % with 40 ms left before the deadline, the budget is 20 ms. A deadline already past
  // gives length 0, yet MoreWork still grants one round.
  Batch.BudgetNs = Length * Percent / 100;
  return Batch;
}

TDutyBatch PlanTailDuty(int32_t Percent, int64_t PeriodNs, int64_t UsedNs, int64_t EndNs) {
  Percent = std::clamp(Percent, 1, 100);
  TDutyBatch Batch;
  Batch.EndNs = EndNs;
  Batch.Limited = Percent < 100;
  Batch.BudgetNs = std::max<int64_t>(std::max<int64_t>(PeriodNs, 0) * Percent / 100 - std::max<int64_t>(UsedNs, 0), 0);
  return Batch;
}
