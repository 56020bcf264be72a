// The duty cycle on a simulated clock: a worker's busy share matches the
// asked one, idle gaps (waiting for the other workers between batches) are
// taken from the off time rather than the busy time, and 100 % never sleeps.
#include "uLoadDuty.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Ms = 1'000'000;

// Works in pieces of WorkNs for RunNs, sleeping when told; every
// GapEveryNs of wall time it stands idle for GapNs. Returns the busy share.
double Simulate(int32_t Percent, int64_t WorkNs, int64_t GapNs = 0, int64_t GapEveryNs = 0) {
  const int64_t Origin = 5 * Ms;  // the grid need not start at 0
  const int64_t RunNs = 2'000 * Ms;
  TDutyCycle Duty(Percent, LoadDutyPeriodNs, Origin);
  int64_t Now = Origin, Busy = 0, NextGap = Origin + GapEveryNs;
  while (Now < Origin + RunNs) {
    if (GapEveryNs > 0 && Now >= NextGap) {
      Now += GapNs;
      NextGap += GapEveryNs;
    }
    const int64_t Start = Now;
    Now += WorkNs;
    Busy += WorkNs;
    if (const int64_t Wake = Duty.AfterWork(Start, Now)) {
      EXPECT_GT(Wake, Now - WorkNs) << "never asked to sleep into the past";
      Now = std::max(Now, Wake);
    }
  }
  return 100.0 * double(Busy) / double(Now - Origin);
}

TEST(LoadDuty, BusyShareMatchesTheLoad) {
  for (const int32_t Percent : {1, 10, 25, 50, 75, 99, 100})
    for (const int64_t Work : {Ms / 10, Ms / 2, 2 * Ms})
      EXPECT_NEAR(Simulate(Percent, Work), Percent, 100.0 * double(Work) / double(LoadDutyPeriodNs) + 0.6)
          << Percent << " % in pieces of " << Work << " ns";
}

TEST(LoadDuty, IdleGapsComeOutOfTheOffTime) {
  // Waits of 3 ms every 20 ms: a load of 50 % keeps its busy time.
  EXPECT_NEAR(Simulate(50, Ms / 10, 3 * Ms, 20 * Ms), 50.0, 1.0);
  // At 100 % nothing can make up for them.
  EXPECT_LT(Simulate(100, Ms / 10, 3 * Ms, 20 * Ms), 90.0);
}

TEST(LoadDuty, FullLoadNeverSleeps) {
  TDutyCycle Duty(100, LoadDutyPeriodNs, 0);
  for (int64_t t = 0; t < 1'000 * Ms; t += Ms)
    ASSERT_EQ(Duty.AfterWork(t, t + Ms), 0);
}

TEST(LoadDuty, WorkSpanningAPeriodEndCountsOnlyItsNewPart) {
  TDutyCycle Duty(50, 100 * Ms, 0);
  EXPECT_EQ(Duty.AfterWork(0, 40 * Ms), 0);
  // 40 .. 120 ms: 20 ms fall in the second period, below its 50 ms budget.
  EXPECT_EQ(Duty.AfterWork(40 * Ms, 120 * Ms), 0);
  EXPECT_EQ(Duty.AfterWork(120 * Ms, 150 * Ms), 200 * Ms) << "50 ms used: rest to the period's end";
}

}  // namespace
