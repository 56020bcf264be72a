/*
 * Turns a load percentage into one batch's end and CPU budget; at 100 per cent the batch stays
 * unlimited.
 */
#include "uLoadDuty.h"

#include <algorithm>

TDutyBatch PlanDuty(int32_t Percent, int64_t StartNs, int64_t PeriodNs) {
  TDutyBatch Batch;
  Percent = std::clamp(Percent, 1, 100);
  if (Percent == 100)
    return Batch;
  PeriodNs = std::max<int64_t>(PeriodNs, 1);
  Batch.Limited = true;
  Batch.EndNs = StartNs + PeriodNs;
  // For 50 per cent of 100,000,000 ns the budget is 50,000,000 ns.
  Batch.BudgetNs = PeriodNs * Percent / 100;
  return Batch;
}
