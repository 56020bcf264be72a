// The sample record: exact up to its capacity, then coarser but bounded,
// each kept sample the time-weighted mean of what it merged, and the whole
// run still covered.
#include "load/uLoadSamples.h"

#include <gtest/gtest.h>

namespace {

TLoadCpuSample Cpu(double Mpix, double Busy) {
  TLoadCpuSample C;
  C.Mpix = Mpix;
  C.Busy = Busy;
  return C;
}

TLoadSample Second(int64_t i, double Mpix) {
  TLoadSample S;
  S.Seconds = double(i + 1);
  S.Span = 1;
  S.Mpix = Mpix;
  S.Fps = Mpix / 10;
  S.Errors = i;
  S.Workers = {Cpu(Mpix / 2, 100), Cpu(Mpix / 2, 50)};
  return S;
}

TEST(LoadSamples, KeepsEverySecondUpToItsCapacity) {
  TLoadSampleLog Log(2, 8);
  for (int64_t i = 0; i < 8; ++i)
    Log.Add(Second(i, double(i)));
  ASSERT_EQ(Log.Count(), 8u);
  EXPECT_EQ(Log.Step(), 1);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Log[i].Mpix, double(i));
    EXPECT_EQ(Log[i].Seconds, double(i + 1));
  }
}

TEST(LoadSamples, ALongRunIsMergedInPairsAndStaysBounded) {
  TLoadSampleLog Log(2, 8);
  const int64_t Seconds = 1000;
  for (int64_t i = 0; i < Seconds; ++i)
    Log.Add(Second(i, double(i)));
  ASSERT_LE(Log.Count(), 8u);
  ASSERT_GE(Log.Count(), 4u);
  EXPECT_EQ(Log.Step(), 128) << "1000 seconds in at most 8 samples";
  double Covered = 0;
  for (size_t i = 0; i < Log.Count(); ++i) {
    const TLoadSample& S = Log[i];
    EXPECT_EQ(S.Span, double(Log.Step())) << "every kept sample covers one step";
    // The seconds merged are consecutive, so the mean rate is their middle.
    const double First = S.Seconds - S.Span;  // index of its first second
    EXPECT_DOUBLE_EQ(S.Mpix, First + (S.Span - 1) / 2) << i;
    EXPECT_DOUBLE_EQ(S.Workers[0].Mpix, S.Mpix / 2);
    EXPECT_DOUBLE_EQ(S.Workers[1].Busy, 50);
    EXPECT_EQ(S.Errors, int64_t(S.Seconds) - 1) << "counts are the latest";
    if (i > 0) {
      EXPECT_EQ(S.Seconds, Log[i - 1].Seconds + S.Span) << "no gap, no overlap";
    }
    Covered += S.Span;
  }
  EXPECT_EQ(Log[0].Seconds - Log[0].Span, 0) << "the record starts at the run's start";
  EXPECT_GT(Covered, Seconds - Log.Step()) << "only the step still pending is missing";
}

TEST(LoadSamples, UnevenSpansAreWeightedByTime) {
  TLoadSampleLog Log(1, 2);
  TLoadSample Short;
  Short.Seconds = 0.5;
  Short.Span = 0.5;
  Short.Mpix = 100;
  Short.Workers = {Cpu(100, 80)};
  TLoadSample Long = Short;
  Long.Seconds = 2;
  Long.Span = 1.5;
  Long.Mpix = 300;
  Long.Workers = {Cpu(300, 40)};
  Log.Add(Short);
  Log.Add(Long);
  Log.Add(Long);  // full: the first two merge
  ASSERT_EQ(Log.Count(), 1u);
  EXPECT_DOUBLE_EQ(Log[0].Mpix, (100 * 0.5 + 300 * 1.5) / 2);
  EXPECT_DOUBLE_EQ(Log[0].Workers[0].Busy, (80 * 0.5 + 40 * 1.5) / 2);
  EXPECT_EQ(Log[0].Span, 2);
}

// A reading known in only one of two merged seconds is that second's; one
// known in neither stays absent rather than becoming a zero.
TEST(LoadSamples, ReadingsMergeWhereKnownAndStayAbsentElsewhere) {
  TLoadCpuSample A = Cpu(100, 100), B = Cpu(100, 100);
  A.ClockMhz = 3000;
  B.ClockMhz = 2000;
  A.Wait = 10;
  B.Steal = 40;
  const TLoadCpuSample M = MergeCpuSamples(A, 1, B, 3);
  ASSERT_TRUE(M.ClockMhz && M.Wait && M.Steal);
  EXPECT_DOUBLE_EQ(*M.ClockMhz, (3000 + 2000 * 3) / 4.0);
  EXPECT_DOUBLE_EQ(*M.Wait, 10);
  EXPECT_DOUBLE_EQ(*M.Steal, 40);
  EXPECT_FALSE(M.CpufreqMhz);
  EXPECT_FALSE(M.TemperatureC);
}

}  // namespace
