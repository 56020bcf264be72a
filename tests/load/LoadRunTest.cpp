// The load loop run in-process with more workers than this machine may have
// CPUs for, unpinned: 17 workers render two pictures side by side (9 and 8
// bands), checks cross between the pictures, every worker is checked, the
// results agree, a flipped bit is caught and put down to its worker, and no
// worker thread is left afterwards.
#include "load/uLoadRun.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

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
