// The batch period and the duty cycle, simulated: workers of different
// speeds each get their share of every period, the manager's hand-over
// between batches comes out of the rest, one round always runs, and the
// last period ends with the run.
#include "load/uLoadDuty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t Ms = 1'000'000;

// Workers whose rounds take RoundNs[w] (all of it CPU time) run 20
// batches, with GapNs between batches (the manager noticing the end and
// waking them). The busy share of each.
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
      End = std::max({End, T, Duty.Limited ? Duty.EndNs : T});  // a limited worker rests to the end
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
  for (const int32_t Percent : {1, 10, 25, 50, 75, 99, 100}) {
    const std::vector<double> Share = Simulate(Percent, Speeds, Ms / 2);
    for (size_t w = 0; w < Speeds.size(); ++w) {
      // The slowest worker's last round runs over the end; everyone else
      // waits that long, and the gap costs half a per cent.
      const double Over = 100.0 * double(Speeds.back()) / double(LoadPeriodNs);
      EXPECT_GE(Share[w], Percent * (1 - 0.005) - Over) << Percent << " % at rounds of " << Speeds[w] << " ns";
      EXPECT_LE(Share[w], Percent + Over + 0.01) << Percent << " % at rounds of " << Speeds[w] << " ns";
    }
  }
}

TEST(LoadDuty, AtLeastOneRoundEvenWhenItIsLongerThanTheShare) {
  EXPECT_NEAR(Simulate(1, {5 * Ms}, 0)[0], 5.0, 0.01) << "one 5 ms round per 100 ms period";
  EXPECT_NEAR(Simulate(100, {300 * Ms}, 0)[0], 100.0, 0.01) << "a round longer than the period still runs";
}

TEST(LoadDuty, ABatchEndsWithItsPeriodOrTheRun) {
  const TDutyBatch Full = PlanDuty(100, 40 * Ms);
  EXPECT_FALSE(Full.Limited);
  EXPECT_EQ(Full.EndNs, 40 * Ms + LoadPeriodNs);
  EXPECT_TRUE(Full.MoreWork(5, 0, Full.EndNs - 1));
  EXPECT_FALSE(Full.MoreWork(5, 0, Full.EndNs)) << "no round starts after the period";
  const TDutyBatch Last = PlanDuty(50, 40 * Ms, 70 * Ms);
  EXPECT_EQ(Last.EndNs, 70 * Ms) << "the last period ends with the run";
  EXPECT_EQ(Last.BudgetNs, 15 * Ms) << "with half of what is left";
  EXPECT_EQ(PlanDuty(50, 40 * Ms, 30 * Ms).EndNs, 40 * Ms) << "a deadline already passed: one round, no more";
  EXPECT_EQ(PlanDuty(50, 0, 500 * Ms).EndNs, LoadPeriodNs) << "a far deadline changes nothing";
}

TEST(LoadDuty, LoadOutsideTheRangeIsClamped) {
  EXPECT_TRUE(PlanDuty(0, 0).Limited);
  EXPECT_EQ(PlanDuty(0, 0).BudgetNs, LoadPeriodNs / 100) << "below 1 % is taken as 1 %";
  EXPECT_FALSE(PlanDuty(250, 0).Limited) << "above 100 % is taken as 100 %";
}

TEST(LoadDuty, AWorkerStopsAtThePeriodsEndEvenBelowItsShare) {
  const TDutyBatch Duty = PlanDuty(50, 0);
  EXPECT_TRUE(Duty.MoreWork(3, 10 * Ms, 99 * Ms));
  EXPECT_FALSE(Duty.MoreWork(3, 10 * Ms, 100 * Ms)) << "a preempted worker does not run into the next period";
  EXPECT_FALSE(Duty.MoreWork(3, 50 * Ms, 60 * Ms)) << "its share is used";
  EXPECT_TRUE(Duty.MoreWork(0, 50 * Ms, 200 * Ms)) << "but the first round always runs";
}

// The tail after a window's frame: what the frame used comes off the share,
// and the wall end is the caller's.
TEST(LoadDuty, ATailTakesWhatThePeriodHasLeft) {
  struct TCase {
    int32_t Percent;
    int64_t UsedNs;
    bool Limited;
    int64_t BudgetNs;
  };
  const TCase Cases[] = {
      {90, 2 * Ms, true, 12'400'000},  // 90 % of 16 ms is 14.4 ms, 2 ms of it gone
      {50, 0, true, 8 * Ms},
      {1, 0, true, 160'000},
      {10, 2 * Ms, true, 0},           // the frame alone used more than the share
      {100, 5 * Ms, false, 11 * Ms},   // all of it: the wall end alone counts
      {0, 0, true, 160'000},           // below 1 % is taken as 1 %
      {250, 0, false, 16 * Ms},        // above 100 % as 100 %
      {50, -3 * Ms, true, 8 * Ms},     // a clock that went back used nothing
  };
  for (const TCase& C : Cases) {
    const TDutyBatch Tail = PlanTailDuty(C.Percent, 16 * Ms, C.UsedNs, 30 * Ms);
    EXPECT_EQ(Tail.EndNs, 30 * Ms);
    EXPECT_EQ(Tail.Limited, C.Limited) << C.Percent << " %";
    EXPECT_EQ(Tail.BudgetNs, C.BudgetNs) << C.Percent << " % after " << C.UsedNs << " ns";
  }
}

}  // namespace
