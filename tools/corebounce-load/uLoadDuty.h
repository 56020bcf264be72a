#pragma once
// The --load duty cycle. Below 100 % every batch is one period: each worker
// renders until it has worked its share of the period (at least one round),
// then rests until the period's end, when every worker's job ends together.
// A worker that finished early thus sleeps instead of waiting in the job
// runner's hand-over (which yields in a loop until the manager parks it),
// and the manager's wake-up falls into the rest.

#include <cstdint>

constexpr int64_t LoadDutyPeriodNs = 100'000'000;  // 100 ms

struct TDutyBatch {
  bool Limited = false;  // --load below 100
  int64_t EndNs = 0;     // the period's end: everyone rests until then
  int64_t BudgetNs = 0;  // CPU time a worker may use in it

  // Whether a worker that has rendered Rounds rounds and used BusyNs of CPU
  // time goes on at NowNs.
  bool MoreWork(int64_t Rounds, int64_t BusyNs, int64_t NowNs) const {
    return !Limited || Rounds == 0 || (BusyNs < BudgetNs && NowNs < EndNs);
  }
};

// The batch that starts at StartNs under a load of Percent (1 .. 100).
TDutyBatch PlanDuty(int32_t Percent, int64_t StartNs, int64_t PeriodNs = LoadDutyPeriodNs);
