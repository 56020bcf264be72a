// Replaying a mismatch: the sprites moved on by any number of frames at
// once land where frame-by-frame stepping puts them; a mismatch from a real
// run (the self-test's flip, in the second of two pictures) renders again
// to the version the run found right, on every CPU, so it does not
// reproduce; a CPU that keeps getting the band wrong reproduces; a record
// that does not fit the scene is refused.
#include "load/uLoadFastForward.h"
#include "load/uLoadReplay.h"
#include "load/uLoadRun.h"

#include "render/uKernels.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(LoadReplay, FastForwardLandsWhereSteppingDoes) {
  struct TStart {
    int32_t X, Y, DX, DY;
  };
  const TStart Starts[] = {{0, 0, 1, 1},     {799, 599, 7, -8},  {800, 600, -8, 7}, {400, 300, -1, 3},
                           {3, 597, -8, -8}, {795, 4, 5, -6},    {0, 600, 1, -1},   {123, 456, 2, 4}};
  const uint64_t Moves[] = {0, 1, 2, 3, 17, 799, 800, 801, 1600, 1601, 2400, 4801, 12345, 100000};
  for (const TStart& S : Starts)
    for (const uint64_t N : Moves) {
      THogeObject Stepped(nullptr), Jumped(nullptr);
      Stepped.Place(S.X, S.Y, S.DX, S.DY);
      Jumped.Place(S.X, S.Y, S.DX, S.DY);
      for (uint64_t i = 0; i < N; ++i)
        Stepped.Move();
      FastForward(Jumped, N);
      const std::string Name = "from (" + std::to_string(S.X) + ", " + std::to_string(S.Y) + ") step (" +
                               std::to_string(S.DX) + ", " + std::to_string(S.DY) + "), " + std::to_string(N) +
                               " moves";
      EXPECT_EQ(Jumped.X(), Stepped.X()) << Name;
      EXPECT_EQ(Jumped.Y(), Stepped.Y()) << Name;
      EXPECT_EQ(Jumped.DX(), Stepped.DX()) << Name;
      EXPECT_EQ(Jumped.DY(), Stepped.DY()) << Name;
    }
}

// The record the JSON document carries, made from the run itself.
TLoadReplayCase CaseOf(const TLoadSettings& O, const TLoadMismatch& M) {
  TLoadReplayCase C;
  C.Seed = O.Seed;
  C.Workers = O.Threads;
  C.Level = O.Level;
  C.Pattern = O.Pattern;
  C.Batch = M.Batch;
  C.Picture = M.Slot;
  C.Band = M.Band;
  C.Bands = M.Bands;
  C.Kernel = ActiveKernel();
  C.OwnerHash = M.OwnerHash;
  C.CheckHash = M.CheckHash;
  C.OwnerRight = M.Verdict == TLoadVerdict::CheckerWrong;
  C.CheckRight = M.Verdict == TLoadVerdict::OwnerWrong;
  // Blamed as the document's reader blames: the CPU of the computation the
  // values found wrong, also where unpinned workers shared a CPU and the run
  // could not say which CPU was wrong.
  const bool CheckerWrong = M.Verdict == TLoadVerdict::CheckerWrong;
  C.Blamed = {CheckerWrong ? M.CheckerCpu : M.OwnerCpu};
  C.Trusted = {CheckerWrong ? M.OwnerCpu : M.CheckerCpu, M.ThirdCpu};
  C.Injected = M.Injected;
  return C;
}

// A short replay: the verdicts do not depend on the count.
TLoadReplayPlan ShortPlan() {
  TLoadReplayPlan Plan;
  Plan.Usable = ProcessAffinity();
  Plan.BlamedRenders = 60;
  Plan.OtherRenders = 20;
  Plan.Others = 2;
  return Plan;
}

class LoadReplayOfARun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // More workers than one picture takes: the flip lands in the second
    // picture, whose sprites come later from the seeded generator.
    Options.Threads = 17;
    Options.Pin = false;
    Options.Level = 2;
    Options.DurationSeconds = 2;
    Options.SelfTest = true;
    const std::atomic<bool> Stop{false};
    RunLoad(Options, Stop, {}, Results);
  }
  static TLoadReplayCase Recorded() {
    EXPECT_EQ(Results.Mismatches.size(), 1u);
    TLoadReplayCase C = CaseOf(Options, Results.Mismatches.at(0));
    // Unpinned, the blamed worker's CPU is whichever it last ran on.
    EXPECT_GE(C.Blamed[0], 0);
    return C;
  }
  static inline TLoadSettings Options;
  static inline TLoadResults Results;
};

TEST_F(LoadReplayOfARun, TheSelfTestsFlipDoesNotReproduce) {
  const TLoadReplayCase C = Recorded();
  ASSERT_EQ(C.Picture, 1);
  const TLoadReplayVerdict V = ReplayMismatch(C, ShortPlan());
  ASSERT_TRUE(V.Problem.empty()) << V.Problem;
  EXPECT_FALSE(V.Reproduces);
  ASSERT_EQ(V.Blamed.size(), 1u);
  EXPECT_EQ(V.Blamed[0].Renders, 60);
  EXPECT_EQ(V.Blamed[0].Differing, 0);
  for (const TLoadReplayCpu& Other : V.Others) {
    EXPECT_EQ(Other.Differing, 0) << CpuName(Other.Cpu);
    EXPECT_NE(Other.Cpu, C.Blamed[0]);
  }
  EXPECT_NE(ReplayVerdictLine(V).find("does not reproduce"), std::string::npos) << ReplayVerdictLine(V);
}

TEST_F(LoadReplayOfARun, AStuckCpuReproducesAndAFaultElsewhereDoesNot) {
  const TLoadReplayCase C = Recorded();
  if (ShortPlan().Usable.count() < 2)
    GTEST_SKIP() << "needs 2 usable CPUs";
  const int32_t Blamed = C.Blamed[0];
  auto FaultyOn = [](int32_t FaultyCpu) {
    return [FaultyCpu](const TLoadReplayBand& Band, int32_t Cpu, THogeBitmap& Target) {
      Band.Render(Target);
      if (Cpu == FaultyCpu)
        Target.Rows()[Band.FirstRow()][7] ^= 1u << 20;
    };
  };
  TLoadReplayPlan Stuck = ShortPlan();
  Stuck.Render = FaultyOn(Blamed);
  const TLoadReplayVerdict V = ReplayMismatch(C, Stuck);
  ASSERT_TRUE(V.Problem.empty()) << V.Problem;
  EXPECT_TRUE(V.Reproduces);
  EXPECT_EQ(V.Blamed.at(0).Differing, V.Blamed.at(0).Renders);
  EXPECT_NE(ReplayVerdictLine(V).find("REPRODUCES"), std::string::npos) << ReplayVerdictLine(V);

  TLoadReplayPlan Elsewhere = ShortPlan();
  const TLoadReplayVerdict Clean = ReplayMismatch(C, Elsewhere);
  ASSERT_TRUE(Clean.Problem.empty()) << Clean.Problem;
  if (Clean.Others.size() < 2)
    GTEST_SKIP() << "a fault elsewhere needs a third usable CPU besides the blamed one and the reference's";
  // A fault on one of the other CPUs (not the one the reference is made on).
  Elsewhere.Render = FaultyOn(Clean.Others.back().Cpu);
  const TLoadReplayVerdict W = ReplayMismatch(C, Elsewhere);
  ASSERT_TRUE(W.Problem.empty()) << W.Problem;
  EXPECT_FALSE(W.Reproduces) << ReplayVerdictLine(W);
}

TEST_F(LoadReplayOfARun, ARecordThatDoesNotFitTheSceneIsRefused) {
  struct TCase {
    const char* Name;
    void (*Spoil)(TLoadReplayCase&);
    const char* Said;
  };
  const TCase Cases[] = {
      {"another seed", [](TLoadReplayCase& C) { C.Seed += 1; }, "matches neither"},
      {"another batch", [](TLoadReplayCase& C) { C.Batch += 1; }, "matches neither"},
      {"another level", [](TLoadReplayCase& C) { C.Level = C.Level == 0 ? 1 : 0; }, "matches neither"},
      {"picture beyond the layout", [](TLoadReplayCase& C) { C.Picture = 2; }, "does not exist"},
      {"band beyond the picture", [](TLoadReplayCase& C) { C.Band = C.Bands; }, "does not exist"},
      {"bands unlike the layout", [](TLoadReplayCase& C) { C.Bands += 1; }, "does not exist"},
      {"a CPU this process may not use", [](TLoadReplayCase& C) { C.Blamed = {8000}; }, "not among the CPUs"},
      {"no CPU to blame", [](TLoadReplayCase& C) { C.Blamed.clear(); }, "no CPU"},
  };
  for (const TCase& K : Cases) {
    TLoadReplayCase C = Recorded();
    K.Spoil(C);
    const TLoadReplayVerdict V = ReplayMismatch(C, ShortPlan());
    EXPECT_NE(V.Problem.find(K.Said), std::string::npos) << K.Name << ": " << V.Problem;
    EXPECT_FALSE(V.Reproduces) << K.Name;
  }
}

}  // namespace
