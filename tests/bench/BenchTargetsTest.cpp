// Judging the speed targets and efficiencies from a run's rows.
#include "uBenchTargets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a row with just the fields that identify a configuration, plus its median render time.
// Everything else keeps its default.
TBenchRun Row(const std::string& Engine, const std::string& Mode, int32_t Level, int32_t Threads, double Median) {
  TBenchRun R;
  R.Engine = Engine;
  R.Mode = Mode;
  R.Level = Level;
  R.Threads = Threads;
  R.RenderUs.Median = Median;
  return R;
}

// The returned reference points into Targets, so the caller must keep that vector alive while
// using it. An unknown Id throws, which fails the test at once instead of judging some default
// target.
const TBenchTarget& Find(const std::vector<TBenchTarget>& Targets, const std::string& Id) {
  for (const TBenchTarget& T : Targets)
    if (T.Id == Id)
      return T;
  throw std::runtime_error("no target " + Id);
}

// A full run on a 15-CPU machine.
std::vector<TBenchRun> FullRun() {
  std::vector<TBenchRun> Runs{
      Row("corebounce", "banded", 10, 1, 1200),  Row("corebounce", "banded", 10, 4, 340),
      Row("corebounce", "banded", 10, 8, 240),   Row("corebounce", "banded", 10, 15, 150),
      Row("pixman", "single", 10, 1, 2000),      Row("pixman", "banded", 10, 8, 400),
      Row("pixman", "banded", 10, 15, 320),      Row("openmp", "banded", 10, 8, 230),
      Row("corebounce", "banded", 2, 8, 60),     Row("openmp", "banded", 2, 8, 50),
  };
  // Works in place and looks up other rows, so it has to run once the whole list is built.
  FillEfficiencies(Runs);
  return Runs;
}

TEST(BenchTargets, RatiosOfMediansWithinTheRun) {
  const std::vector<TBenchTarget> T = JudgeTargets(FullRun(), 15);
  ASSERT_EQ(T.size(), 7u);
  struct TCase {
    const char* Id;
    double Ratio;
    bool Met;
  };
  // The expected ratios are written as their medians so they can be traced to the rows of FullRun.
  // Target 1 compares one worker with single pixman, 1200 / 2000 = 0.6. The 3a and 3b ratios are
  // efficiencies: 1200 / 1360 is about 0.88 and meets 0.85, while 1200 / 1920 = 0.625 misses 0.70.
  // Target 6 uses the 15-worker rows because 15 is the CPU count passed in.
  const TCase Cases[] = {
      {"1", 1200.0 / 2000, true},          // <= 0.65
      {"2", 240.0 / 400, false},           // <= 0.50
      {"3a", 1200.0 / (4 * 340), true},    // >= 0.85
      {"3b", 1200.0 / (8 * 240), false},   // >= 0.70
      {"4", 240.0 / 230, false},           // <= 1.00
      {"5", 60.0 / 50, true},              // <= 1.25
      {"6", 150.0 / 320, true},            // <= 0.50, at the usable maximum
  };
  for (const TCase& C : Cases) {
    const TBenchTarget& Target = Find(T, C.Id);
    // Ratio is optional, so this must stop the test before the dereference below. The note then
    // tells why no ratio was formed.
    ASSERT_TRUE(Target.Ratio) << C.Id << ": " << Target.Note;
    EXPECT_NEAR(*Target.Ratio, C.Ratio, 1e-9) << C.Id;
    EXPECT_EQ(Target.Met(), C.Met) << C.Id;
  }
}

TEST(BenchTargets, LimitsThemselvesAreMet) {
  // A ratio exactly at the limit meets it, from either side.
  TBenchTarget Upper;
  // AtLeast keeps its default here, which makes Limit a ceiling. Setting it, as for Lower, turns
  // Limit into a floor.
  Upper.Limit = 0.5;
  Upper.Ratio = 0.5;
  EXPECT_TRUE(Upper.Met());
  TBenchTarget Lower;
  Lower.Limit = 0.85;
  Lower.AtLeast = true;
  Lower.Ratio = 0.85;
  EXPECT_TRUE(Lower.Met());
  Lower.Ratio = 0.84;
  EXPECT_FALSE(Lower.Met());
  // Without a ratio a target counts as not met, so a skipped configuration can't pass as a
  // success.
  TBenchTarget Unmeasured;
  EXPECT_FALSE(Unmeasured.Met());
}

TEST(BenchTargets, MissingConfigurationsSayWhy) {
  // A 4-CPU machine that ran 1 and 4 workers at level 10 only.
  std::vector<TBenchRun> Runs{Row("corebounce", "banded", 10, 1, 1000), Row("corebounce", "banded", 10, 4, 300),
                              Row("pixman", "banded", 10, 4, 500)};
  FillEfficiencies(Runs);
  // The second argument is the number of usable CPUs. It decides whether an absent 8-worker row is
  // put down to the machine or to the run.
  const std::vector<TBenchTarget> T = JudgeTargets(Runs, 4);
  EXPECT_NE(Find(T, "1").Note.find("pixman (single) not in this run"), std::string::npos) << Find(T, "1").Note;
  EXPECT_NE(Find(T, "2").Note.find("skipped"), std::string::npos) << Find(T, "2").Note;
  // The ratio is 1000 / (4 * 300), about 0.83. That is below the 0.85 limit, but here it only
  // matters that it could be computed.
  EXPECT_TRUE(Find(T, "3a").Ratio);
  EXPECT_EQ(Find(T, "5").Note, "skipped: this machine has 4 usable CPUs");
  // The usable maximum here is 4 workers.
  EXPECT_EQ(Find(T, "6").Configuration, "level 10, 4 workers");
  // Both 4-worker rows exist, so the ratio 300 / 500 can be formed although the fixed 8-worker
  // targets cannot.
  EXPECT_TRUE(Find(T, "6").Ratio);
  for (const char* Id : {"1", "2", "5"})
    EXPECT_FALSE(Find(T, Id).Ratio) << Id;

  // The same rows from a machine that could have run 8 workers.
  const std::vector<TBenchTarget> Wide = JudgeTargets(Runs, 15);
  // With enough CPUs the note blames the run. Target 5 lacks the whole level, so the level is
  // named; target 2 has level 10 rows, so the worker count is named.
  EXPECT_EQ(Find(Wide, "5").Note, "level 2 not in this run");
  EXPECT_EQ(Find(Wide, "2").Note, "8 workers not in this run");
}

TEST(BenchTargets, EfficiencyNeedsTheOneWorkerRowOfTheSameEngine) {
  // The checks below address these rows by index, so their order matters.
  std::vector<TBenchRun> Runs{Row("corebounce", "banded", 10, 1, 1000), Row("corebounce", "banded", 10, 4, 500),
                              Row("openmp", "banded", 10, 4, 400), Row("pixman", "single", 10, 1, 900),
                              Row("corebounce", "banded", 2, 4, 100)};
  FillEfficiencies(Runs);
  EXPECT_DOUBLE_EQ(*Runs[0].Efficiency, 1.0);
  // 1000 / (4 * 500) = 0.5, taken from row 0, which shares engine, mode and level.
  EXPECT_DOUBLE_EQ(*Runs[1].Efficiency, 0.5);
  EXPECT_FALSE(Runs[2].Efficiency);  // no openmp row at 1 worker
  EXPECT_FALSE(Runs[3].Efficiency);  // single-thread rows have none
  EXPECT_FALSE(Runs[4].Efficiency);  // another level's 1-worker row does not count
  const std::vector<TBenchTarget> T = JudgeTargets(Runs, 15);
  EXPECT_NE(Find(T, "3b").Note.find("8 workers not in this run"), std::string::npos) << Find(T, "3b").Note;
}

}  // namespace
