/*
 * Tests frame pacing at three levels: the decision from two clock readings, the wait loop on a
 * fake clock, and the real clock. PaceFrame takes its clock and sleep as callables, so sleeps can
 * be counted without real waiting.
 */
#include "app/uPacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct TPaceCase {
  const char* Name;
  int64_t LastFrame, Now;
  bool Reached;
};

TEST(Pacing, DecisionFromTwoClockReadings) {
  // In 64 bits, going from 0xFFFFFFF0 to 5 gives a negative difference, which must end the wait
  // rather than prolong it. The last row's difference is exactly the int64_t maximum, so it still
  // fits.
  const TPaceCase Cases[] = {
      {"same instant", 1000, 1000, false},
      {"15 ms is not enough", 1000, 1015, false},
      {"16 ms is", 1000, 1016, true},
      {"a long frame needs no wait", 1000, 1100, true},
      {"the very first frame", 0, 123456789, true},
      {"a clock that went backwards ends the wait", 1000, 999, true},
      {"a 32-bit wrap ends the wait", 0xFFFFFFF0, 0x5, true},
      {"far limits do not overflow into a wait", std::numeric_limits<int64_t>::min() / 2,
       std::numeric_limits<int64_t>::max() / 2, true},
  };
  for (const TPaceCase& Case : Cases)
    EXPECT_EQ(FramePaceReached(Case.LastFrame, Case.Now), Case.Reached) << Case.Name;
}

// A clock that advances only when the loop sleeps.
struct TFakeTime {
  int64_t Now;
  int Sleeps = 0;
};

int SleepsBeforeFrame(int64_t LastFrame, int64_t Now) {
  TFakeTime Time{Now};
  PaceFrame(LastFrame, [&] { return Time.Now; },
            [&] {
              // Sleeping must advance Now, or a wait from 1005 would never reach 1016.
              ++Time.Sleeps;
              ++Time.Now;
            });
  return Time.Sleeps;
}

TEST(Pacing, SleepsInOneMillisecondStepsUpToTheFramePeriod) {
  EXPECT_EQ(SleepsBeforeFrame(1000, 1005), 11);  // wakes at 1016
  EXPECT_EQ(SleepsBeforeFrame(1000, 1000), 16);
  EXPECT_EQ(SleepsBeforeFrame(1000, 1016), 0);
  EXPECT_EQ(SleepsBeforeFrame(1000, 1040), 0);   // a frame longer than 16 ms
  EXPECT_EQ(SleepsBeforeFrame(1000, 10), 0);     // the clock wrapped
}

TEST(Pacing, ClockIsMonotonic) {
  const int64_t First = MillisecondClock();
  // Equal readings pass, since many calls fit in one millisecond.
  for (int i = 0; i < 1000; ++i)
    EXPECT_GE(MillisecondClock(), First);
}

}  // namespace
