// The load loop run in-process with more workers than this machine may have
// CPUs for, unpinned: 17 workers render two pictures side by side (9 and 8
// bands), checks cross between the pictures, every worker is checked, the
// results agree, a flipped bit is caught and put down to its worker, and no
// worker thread is left afterwards. On sets of one, two and three CPUs the
// flipped bit is caught, and put down to its CPU only where three computed.
#include "load/uLoadRun.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <string>

namespace {

// Keeps the calling thread, and so the manager and the workers it starts,
// on the first Count CPUs it may use, while it lives.
class TFirstCpus {
public:
  explicit TFirstCpus(int Count) {
    CPU_ZERO(&FOld);
    if (sched_getaffinity(0, sizeof FOld, &FOld) != 0 || CPU_COUNT(&FOld) < Count)
      return;
    cpu_set_t First;
    CPU_ZERO(&First);
    for (int Cpu = 0, Taken = 0; Cpu < CPU_SETSIZE && Taken < Count; ++Cpu)
      if (CPU_ISSET(Cpu, &FOld)) {
        CPU_SET(Cpu, &First);
        ++Taken;
      }
    FHeld = sched_setaffinity(0, sizeof First, &First) == 0;
  }
  ~TFirstCpus() {
    if (FHeld)
      sched_setaffinity(0, sizeof FOld, &FOld);
  }
  TFirstCpus(const TFirstCpus&) = delete;
  TFirstCpus& operator=(const TFirstCpus&) = delete;
  bool Held() const { return FHeld; }

private:
  cpu_set_t FOld;
  bool FHeld = false;
};

struct TCpuSetCase {
  int Cpus, Threads;
};

class SelfTestOnCpuSet : public ::testing::TestWithParam<TCpuSetCase> {};

TEST_P(SelfTestOnCpuSet, IsCaughtAndPutDownToItsCpuOnlyWhereThreeComputed) {
  const TCpuSetCase C = GetParam();
  const TFirstCpus Set(C.Cpus);
  if (!Set.Held())
    GTEST_SKIP() << "needs " << C.Cpus << " usable CPUs";
  TLoadSettings O;
  O.Threads = C.Threads;
  O.Level = 2;
  O.DurationSeconds = 2;  // the bit is flipped half a second in: room for the sanitizers' slower batches
  O.SelfTest = true;
  const std::atomic<bool> Stop{false};
  TLoadResults R;
  RunLoad(O, Stop, {}, R);
  EXPECT_TRUE(R.SelfTestCaught) << R.SelfTestLine;
  ASSERT_EQ(R.Mismatches.size(), 1u) << "the flipped bit, and nothing else";
  const TLoadMismatch& M = R.Mismatches[0];
  EXPECT_TRUE(M.Injected);
  EXPECT_EQ(M.Verdict, TLoadVerdict::OwnerWrong) << "the third computation sides with the unflipped version";
  EXPECT_EQ(R.Errors, 0);
  const std::string Line = MismatchLine(M);
  if (C.Cpus >= 3) {
    EXPECT_EQ(WrongCpu(M), M.OwnerCpu) << Line;
    EXPECT_NE(R.SelfTestLine.find("put down to " + CpuName(M.OwnerCpu)), std::string::npos) << R.SelfTestLine;
  } else {
    EXPECT_EQ(WrongCpu(M), -1) << Line;
    EXPECT_NE(Line.find("cannot tell which CPU was wrong"), std::string::npos) << Line;
    EXPECT_NE(R.SelfTestLine.find("cannot be put down to one"), std::string::npos) << R.SelfTestLine;
  }
  int64_t Compared = 0;
  for (const TLoadWorkerTotal& T : R.Totals)
    Compared += T.Checked;
  EXPECT_GT(Compared, 0);
  if (C.Cpus == 1) {
    EXPECT_EQ(R.ChecksOnOwnCpu, Compared) << "one CPU: every check ran where its band did";
  }
  if (C.Threads >= 2) {
    EXPECT_EQ(R.ChecksOnOwnCpu, 0) << "pinned workers check each other on their own CPUs";
  }
}

INSTANTIATE_TEST_SUITE_P(CpuSets, SelfTestOnCpuSet,
                         ::testing::Values(TCpuSetCase{1, 1}, TCpuSetCase{2, 1}, TCpuSetCase{2, 2},
                                           TCpuSetCase{3, 2}, TCpuSetCase{3, 3}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Cpus) + "Cpus" + std::to_string(Info.param.Threads) +
                                  "Workers";
                         });

TLoadSettings SeventeenWorkers(bool SelfTest) {
  TLoadSettings O;
  O.Threads = 17;
  O.Pin = false;  // more workers than CPUs: let the scheduler place them
  O.Level = 2;
  O.DurationSeconds = 2;
  O.SelfTest = SelfTest;
  return O;
}

TEST(LoadRun, SeventeenWorkersShareTwoPicturesAndAreAllChecked) {
  const std::atomic<bool> Stop{false};
  TLoadResults R;
  RunLoad(SeventeenWorkers(false), Stop, {}, R);
  EXPECT_EQ(R.Workers, 17);
  EXPECT_EQ(R.Slots, 2);
  EXPECT_EQ(R.Errors, 0);
  EXPECT_TRUE(R.Mismatches.empty());
  ASSERT_EQ(R.Totals.size(), 17u);
  for (size_t w = 0; w < R.Totals.size(); ++w) {
    EXPECT_GT(R.Totals[w].Bands, 0) << "worker " << w << " rendered";
    EXPECT_GT(R.Totals[w].Checked, 0) << "worker " << w << "'s bands were compared";
    EXPECT_GT(R.Totals[w].Checks, 0) << "worker " << w << " checked another";
  }
  EXPECT_GT(R.Frames, 0);
  EXPECT_EQ(R.ThreadsLeft, 0);
}

TEST(LoadRun, AFlippedBitInEitherPictureIsCaught) {
  const std::atomic<bool> Stop{false};
  TLoadResults R;
  RunLoad(SeventeenWorkers(true), Stop, {}, R);
  EXPECT_TRUE(R.SelfTestCaught) << R.SelfTestLine;
  ASSERT_EQ(R.Mismatches.size(), 1u);
  const TLoadMismatch& M = R.Mismatches[0];
  EXPECT_TRUE(M.Injected);
  EXPECT_EQ(M.Slot, 1) << "the last worker's band is in the second picture";
  EXPECT_EQ(M.Verdict, TLoadVerdict::OwnerWrong);
  EXPECT_NE(M.OwnerWorker, M.CheckerWorker);
  EXPECT_EQ(R.Errors, 0) << "the injected bit is not a machine error";
}

TEST(LoadRun, AStopRequestEndsTheRunAtOnce) {
  const std::atomic<bool> Stop{true};
  TLoadSettings O = SeventeenWorkers(false);
  O.DurationSeconds = 0;  // until stopped
  TLoadResults R;
  RunLoad(O, Stop, {}, R);
  EXPECT_TRUE(R.Interrupted);
  EXPECT_LT(R.Seconds, 1.0);
  EXPECT_EQ(R.ThreadsLeft, 0);
}

}  // namespace
