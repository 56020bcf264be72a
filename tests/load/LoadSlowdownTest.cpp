// Why a CPU slowed: the cause told from synthetic seconds, and each CPU's
// windows watched as the run goes; then the CPUs whose work per clock cycle
// is off the others of their model.
#include "load/uLoadOutliers.h"
#include "load/uLoadSlowdown.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// An empty optional means the figure was not measured, which the cases keep apart from a measured
// 0: Steal {} is a missing column, Steal 0 is a host that took nothing.
TLoadCpuSample Second(double Mpix, double Busy, std::optional<double> Wait, std::optional<double> Steal,
                      std::optional<double> Clock) {
  TLoadCpuSample S;
  S.Mpix = Mpix;
  S.Busy = Busy;
  S.Wait = Wait;
  S.Steal = Steal;
  S.ClockMhz = Clock;
  return S;
}

// Each row gives the first window, the worst one and the cause expected. What counts is the change
// between the two, set against the loss: a wait that rises from 0.5 to 49.5 explains a speed that
// halves, one that rises from 0.5 to 3.5 does not explain a loss of 40 %. Where two causes moved,
// the larger wins: a clock down by a third outweighs 9 points of new wait.
TEST(LoadSlowdown, TheCauseIsWhatAccountsForTheLoss) {
  const TLoadCpuSample Quiet = Second(1000, 99, 0.5, 0, 3000);
  const struct {
    const char* Name;
    TLoadCpuSample First, Worst;
    TSlowCause Cause;
  } Cases[] = {
      {"another task: half the time waiting", Quiet, Second(500, 50, 49.5, 0, 3000), TSlowCause::OtherTask},
      {"the host: steal took the time", Quiet, Second(600, 60, 0.5, 39, 3000), TSlowCause::Host},
      {"the clock fell, busy as before", Quiet, Second(700, 99, 0.5, 0, 2100), TSlowCause::Clock},
      {"clock and a little wait: the larger counts", Quiet, Second(600, 90, 9.5, 0, 2000), TSlowCause::Clock},
      {"wait and a little clock: the larger counts", Quiet, Second(450, 55, 44.5, 0, 2800), TSlowCause::OtherTask},
      {"none of them moved", Quiet, Second(800, 99, 0.5, 0, 3000), TSlowCause::Unknown},
      {"a small rise explains too little", Quiet, Second(600, 96, 3.5, 0, 3000), TSlowCause::Unknown},
      {"a wait already there at first is not new", Second(500, 50, 50, 0, 3000), Second(400, 50, 50, 0, 3000),
       TSlowCause::Unknown},
      {"no clock measured: wait still tells", Second(1000, 99, 0.5, 0, {}), Second(500, 50, 49.5, 0, {}),
       TSlowCause::OtherTask},
      {"no steal column: the clock still tells", Second(1000, 99, 0.5, {}, 3000), Second(700, 99, 0.5, {}, 2100),
       TSlowCause::Clock},
      {"busy fell with no wait or steal: it slept, nothing took it", Quiet, Second(500, 50, 0.5, 0, 3000),
       TSlowCause::Unknown},
      {"a crowded CPU: little busy time left, a little less of it", Second(1000, 11, 75, 0, 3000),
       Second(850, 9.5, 80, 0, 3000), TSlowCause::OtherTask},
      {"the host took more than the other tasks", Quiet, Second(500, 50, 10.5, 39.5, 3000), TSlowCause::Host},
      {"nothing measured at all", Second(1000, 99, {}, {}, {}), Second(500, 50, {}, {}, {}), TSlowCause::Unmeasured},
      {"no loss, no cause", Quiet, Quiet, TSlowCause::None},
  };
  // The ratio is worst over first, so 500 against 1000 gives 0.5, and the row comparing Quiet with
  // itself gives 1, for which None is expected.
  for (const auto& C : Cases)
    EXPECT_EQ(ClassifySlowdown(C.First, C.Worst, C.Worst.Mpix / C.First.Mpix), C.Cause) << C.Name;
}

// A busy loop joins the CPU half-way: the watch finds the window it took
// and gives that window's figures against the first.
TEST(LoadSlowdown, TheWatchNamesTheSlowestWindowWithItsFigures) {
  TCpuSlowWatch Watch;
  // Seconds 0-9 run at 1000 and 10-19 at 500, so a window across the change averages something
  // between and cannot be the slowest.
  for (int s = 0; s < 20; ++s)
    Watch.Add(s < 10 ? Second(1000, 99, 0.5, 0, 3000) : Second(500, 50, 49.5, 0, 3000));
  const TCpuSlowdown D = Watch.Result();
  EXPECT_TRUE(D.Slowed);
  // Later windows are just as slow, all at 500; the earliest of equals has to be reported.
  EXPECT_EQ(D.WorstStart, 10) << "the first window all inside the loop's time";
  EXPECT_DOUBLE_EQ(D.Ratio, 0.5);
  EXPECT_DOUBLE_EQ(D.First.Mpix, 1000);
  // An empty Wait turns into 0 here and fails the comparison, where reading it directly would be
  // undefined.
  EXPECT_DOUBLE_EQ(D.Worst.Wait.value_or(0), 49.5);
  EXPECT_EQ(D.Cause, TSlowCause::OtherTask);
}

TEST(LoadSlowdown, AQuietCpuAndAShortRunAreNotSlowed) {
  TCpuSlowWatch Steady, Short;
  // Speeds alternate between 960 and 1000, so no window can fall below 96 % of another.
  for (int s = 0; s < 30; ++s)
    Steady.Add(Second(s % 2 ? 1000 : 960, 99, 0.5, 0, 3000));
  // The last two seconds drop to a tenth, yet five seconds leave no later window to compare with
  // the first: no verdict, and -1 as the start.
  for (int s = 0; s < 5; ++s)
    Short.Add(Second(s < 3 ? 1000 : 100, 99, 0.5, 0, 3000));
  EXPECT_FALSE(Steady.Result().Slowed);
  EXPECT_EQ(Steady.Result().Cause, TSlowCause::None);
  EXPECT_FALSE(Short.Result().Slowed);
  EXPECT_EQ(Short.Result().WorstStart, -1);
}

// Models and PerCycle run in parallel, one entry per CPU. In the row with 1.4 the median is 2.0,
// so that CPU is at 70 % and flagged, while 2.05 and 1.95 pass.
TEST(LoadOutliers, ACpuOffItsModelsMedianPerCycleIsFlagged) {
  const std::string A = "Model A", B = "Model B";
  const struct {
    const char* Name;
    std::vector<std::string> Models;
    std::vector<std::optional<double>> PerCycle;
    std::vector<bool> Flagged;
  } Cases[] = {
      {"all alike", {A, A, A, A}, {2.0, 2.05, 1.95, 2.0}, {false, false, false, false}},
      {"one 30 % below", {A, A, A, A}, {2.0, 2.0, 1.4, 2.0}, {false, false, true, false}},
      {"one 30 % above", {A, A, A, A}, {2.0, 2.6, 2.0, 2.0}, {false, true, false, false}},
      {"models are compared apart", {A, A, A, B, B, B}, {2, 2, 2, 1, 1, 1}, {false, false, false, false, false, false}},
      {"two of a model say nothing", {A, A, B, B, B}, {2, 1, 1, 1, 1}, {false, false, false, false, false}},
      {"unmeasured CPUs are left out", {A, A, A, A}, {2.0, std::nullopt, 2.0, 1.0}, {false, false, false, true}},
  };
  for (const auto& C : Cases) {
    const std::vector<TPerCycleVerdict> V = PerCycleOutliers(C.Models, C.PerCycle);
    // This has to stop the test on a mismatch, because the loop below indexes both vectors by the
    // size of V.
    ASSERT_EQ(V.size(), C.Flagged.size()) << C.Name;
    for (size_t i = 0; i < V.size(); ++i)
      EXPECT_EQ(V[i].Outlier, C.Flagged[i]) << C.Name << ", CPU " << i;
  }
}

}  // namespace
