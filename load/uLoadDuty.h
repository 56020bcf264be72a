#pragma once
// A batch is one period of time, the same for every worker: each renders
// its band until the period ends (at least once), so a fast CPU renders more
// rounds than a slow one instead of waiting for it, and all jobs end
// together, when the manager looks. Under --load below 100 a worker stops
// rendering once it has used its share of the period in CPU time and rests
// until the period's end; resting, it sleeps, rather than waiting in the job
// runner's hand-over (which yields in a loop until the manager parks it).

#include <cstdint>

constexpr int64_t LoadPeriodNs = 100'000'000;  // 100 ms

struct TDutyBatch {
  int64_t EndNs = 0;     // the period's end: nobody starts a round after it
  bool Limited = false;  // --load below 100: a share, then rest until EndNs
  int64_t BudgetNs = 0;  // the share: CPU time a worker may use in the period

  // Whether a worker that has rendered Rounds rounds goes on at NowNs, having
  // used BusyNs of CPU time (read only when Limited).
  bool MoreWork(int64_t Rounds, int64_t BusyNs, int64_t NowNs) const {
    return Rounds == 0 || (NowNs < EndNs && (!Limited || BusyNs < BudgetNs));
  }
};

// The batch that starts at StartNs under a load of Percent (1 .. 100),
// ending at the period's end or at DeadlineNs (0: none), whichever is first.
TDutyBatch PlanDuty(int32_t Percent, int64_t StartNs, int64_t DeadlineNs = 0, int64_t PeriodNs = LoadPeriodNs);

// The rest of a period of which each worker has used UsedNs already (the
// window's frame): no round starts after EndNs, and below 100 % the share
// is Percent % of PeriodNs less what was used (none left: 0).
TDutyBatch PlanTailDuty(int32_t Percent, int64_t PeriodNs, int64_t UsedNs, int64_t EndNs);
