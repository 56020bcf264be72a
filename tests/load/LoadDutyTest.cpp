// The duty cycle, simulated: workers of different speeds each get their
// share of every period, the manager's hand-over between batches comes out
// of the rest, one round always runs, and 100 % has no period at all.
#include "uLoadDuty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;

// Workers whose rounds take RoundNs[w] run 20 batches, with GapNs between
// batches (the manager noticing the end and waking them). The busy share of each.
std::vector<double> Simulate(int32_t Percent, const std::vector<int64_t>& RoundNs, int64_t GapNs) {
  std::vector<int64_t> Busy(RoundNs.size(), 0);
  int64_t Now = 7 * Ms;
  const int64_t Start = Now;
  for (int Batch = 0; Batch < 20; ++Batch) {
    const TDutyBatch Duty = PlanDuty(Percent, Now);
    int64_t End = Now;
    for (size_t w = 0; w < RoundNs.size(); ++w) {
      int64_t T = Now, Rounds = 0, Worked = 0;
      while (Duty.MoreWork(Rounds, Worked, T)) {
        T += RoundNs[w];
        Worked += RoundNs[w];
        ++Rounds;
      }
      Busy[w] += Worked;
      End = std::max({End, T, Duty.EndNs});  // rests until the period's end
    }
    Now = End + GapNs;
  }
  std::vector<double> Share;
  for (const int64_t B : Busy)
    Share.push_back(100.0 * double(B) / double(Now - Start));
  return Share;
}

TEST(LoadDuty, EveryWorkerGetsItsShareWhateverItsSpeed) {
  const std::vector<int64_t> Speeds{Ms / 10, Ms / 3, Ms, 2 * Ms};
  for (const int32_t Percent : {1, 10, 25, 50, 75, 99}) {
    const std::vector<double> Share = Simulate(Percent, Speeds, Ms / 2);
    for (size_t w = 0; w < Speeds.size(); ++w) {
      // At most one round beyond the share, and the gap costs half a per cent.
      const double Over = 100.0 * double(Speeds[w]) / double(LoadDutyPeriodNs);
      EXPECT_GE(Share[w], Percent * 0.99 - 0.5) << Percent << " % at rounds of " << Speeds[w] << " ns";
      EXPECT_LE(Share[w], Percent + Over + 0.01) << Percent << " % at rounds of " << Speeds[w] << " ns";
    }
  }
}

TEST(LoadDuty, AtLeastOneRoundEvenWhenItIsLongerThanTheShare) {
  const std::vector<double> Share = Simulate(1, {5 * Ms}, 0);
  EXPECT_NEAR(Share[0], 5.0, 0.01) << "one 5 ms round per 100 ms period";
}

TEST(LoadDuty, FullLoadHasNoPeriod) {
  const TDutyBatch Duty = PlanDuty(100, 123 * Ms);
  EXPECT_FALSE(Duty.Limited);
  EXPECT_TRUE(Duty.MoreWork(1'000'000, 1'000'000 * Ms, 1'000'000 * Ms));
  EXPECT_TRUE(PlanDuty(0, 0).Limited) << "a load below 1 % is taken as 1 %";
  EXPECT_EQ(PlanDuty(0, 0).BudgetNs, LoadDutyPeriodNs / 100);
  EXPECT_FALSE(PlanDuty(250, 0).Limited) << "above 100 % is taken as 100 %";
}

TEST(LoadDuty, AWorkerStopsAtThePeriodsEndEvenBelowItsShare) {
  const TDutyBatch Duty = PlanDuty(50, 0);
  EXPECT_TRUE(Duty.MoreWork(3, 10 * Ms, 99 * Ms));
  EXPECT_FALSE(Duty.MoreWork(3, 10 * Ms, 100 * Ms)) << "a preempted worker does not run into the next period";
  EXPECT_FALSE(Duty.MoreWork(3, 50 * Ms, 60 * Ms));
}

}  // namespace
