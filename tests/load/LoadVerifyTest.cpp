// Cross-checking: the band hash sees any single flipped bit of the band and
// nothing outside it, the first difference is the first in reading order,
// the third computation's verdict, and the report line carries every fact.
#include "load/uLoadVerify.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills the picture from the coordinates alone, so two bitmaps of one size get identical pixels,
// while neighbouring pixels and rows differ. The unsigned products wrap, which is harmless here.
void Pattern(THogeBitmap& B) {
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X)
      B.Rows()[Y][X] = uint32_t(X * 2654435761u) ^ uint32_t(Y * 40503u);
}

TEST(LoadVerify, HashSeesEveryBitOfTheBandAndNothingElse) {
  THogeBitmap B;
  ASSERT_TRUE(B.SetSize(37, 12));  // an odd width: the tail of a row counts too
  Pattern(B);
  const uint64_t Clean = BandHash(B, 4, 8);
  EXPECT_EQ(BandHash(B, 4, 8), Clean);
  // Rows 4 and 7 are the first and last of the band, whose end row 8 is not part of it; column 36
  // is the last of the 37.
  for (const int32_t Y : {4, 5, 7})
    for (const int32_t X : {0, 1, 31, 32, 36})
      for (const int Bit : {0, 7, 24, 31}) {
        B.Rows()[Y][X] ^= 1u << Bit;
        EXPECT_NE(BandHash(B, 4, 8), Clean) << X << ", " << Y << " bit " << Bit;
        // The same XOR puts the bit back, so each round starts from the picture that Clean was
        // taken from.
        B.Rows()[Y][X] ^= 1u << Bit;
      }
  // Rows 3 and 8 touch the band on either side, where a bound off by one would show.
  B.Rows()[3][0] ^= 1;
  B.Rows()[8][0] ^= 1;
  EXPECT_EQ(BandHash(B, 4, 8), Clean) << "rows outside the band do not count";
  // Swapped rows of a band are a different band.
  THogeBitmap C;
  ASSERT_TRUE(C.SetSize(37, 12));
  Pattern(C);
  // The swap keeps the same set of pixel values, so a hash that merely summed them would miss it.
  // Only the order of rows 4 and 5 changes.
  std::swap_ranges(C.Rows()[4], C.Rows()[4] + 37, C.Rows()[5]);
  EXPECT_NE(BandHash(C, 4, 8), BandHash(B, 4, 8));
  // Both calls read B with its two flipped bits, so only the clipping of -5 and 100 to rows 0 and
  // 12 is compared.
  EXPECT_EQ(BandHash(B, -5, 100), BandHash(B, 0, 12)) << "clipped to the picture";
}

TEST(LoadVerify, FirstDifferenceIsTheFirstInReadingOrder) {
  THogeBitmap A, B;
  ASSERT_TRUE(A.SetSize(16, 10));
  ASSERT_TRUE(B.SetSize(16, 10));
  Pattern(A);
  Pattern(B);
  EXPECT_FALSE(FirstDifference(A, B, 0, 10).Found);
  // This difference lies in a lower row but further left than the next one. Reading order goes by
  // row first, so (9, 5) must win over (2, 6); a search by column would pick the wrong one.
  B.Rows()[6][2] ^= 0x10;
  B.Rows()[5][9] ^= 0x100;
  B.Rows()[2][0] ^= 1;  // outside the band asked about
  const TPixelDifference D = FirstDifference(A, B, 3, 8);
  ASSERT_TRUE(D.Found);
  EXPECT_EQ(D.X, 9);
  EXPECT_EQ(D.Y, 5);
  EXPECT_EQ(D.A, A.Rows()[5][9]);
  // B started as a copy of A's pattern, so its value there is A's with the one bit flipped.
  EXPECT_EQ(D.B, A.Rows()[5][9] ^ 0x100);
}

// The third result is compared with both earlier ones, and the side it disagrees with is wrong if
// it agrees with the other. Matching neither gives no majority; matching both contradicts the
// mismatch that called for it. Both end as Unsettled.
TEST(LoadVerify, TheThirdComputationSettlesWhoWasWrong) {
  const struct {
    bool OwnerMatches, CheckerMatches;
    TLoadVerdict Verdict;
  } Cases[] = {
      {false, true, TLoadVerdict::OwnerWrong},
      {true, false, TLoadVerdict::CheckerWrong},
      {false, false, TLoadVerdict::Unsettled},
      {true, true, TLoadVerdict::Unsettled},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Settle(C.OwnerMatches, C.CheckerMatches), C.Verdict) << C.OwnerMatches << C.CheckerMatches;
}

TEST(LoadVerify, MismatchLineNamesFrameBandPixelValuesAndCpus) {
  TLoadMismatch M;
  M.Frame = 1234;
  M.Band = 3;
  M.Bands = 15;
  M.FirstRow = 120;
  // EndRow is one past the last row, which is why the line must say 120-159.
  M.EndRow = 160;
  M.Pixel = TPixelDifference{true, 400, 140, 0xff203040u, 0xff203050u};
  M.OwnerWorker = 3;
  M.OwnerCpu = 3;
  M.CheckerWorker = 7;
  M.CheckerCpu = 7;
  M.ThirdCpu = 11;
  // The third value equals the second of the pixel's two values, ff203050, in keeping with the
  // verdict that the owner was wrong.
  M.ThirdValue = 0xff203050u;
  M.Verdict = TLoadVerdict::OwnerWrong;
  const std::string Line = MismatchLine(M);
  for (const char* Part : {"frame 1234", "band 3 of 15", "rows 120-159", "(400, 140)", "ff203040", "ff203050",
                           "CPU 3", "CPU 7", "CPU 11", "CPU 3 was wrong"})
    EXPECT_NE(Line.find(Part), std::string::npos) << Part << " missing from: " << Line;
  // The report has to stay on a single line.
  EXPECT_EQ(Line.find('\n'), std::string::npos);
  EXPECT_EQ(WrongCpu(M), 3);
  M.Verdict = TLoadVerdict::CheckerWrong;
  EXPECT_NE(MismatchLine(M).find("CPU 7 was wrong"), std::string::npos);
  M.Verdict = TLoadVerdict::Unsettled;
  EXPECT_EQ(WrongCpu(M), -1);
  EXPECT_NE(MismatchLine(M).find("settles nothing"), std::string::npos);
  // A worker of -1 stands for a check made on the manager's thread, and the line must say so.
  M.CheckerWorker = -1;
  M.CheckerCpu = -1;
  EXPECT_NE(MismatchLine(M).find("manager's thread"), std::string::npos);
}

// Only three computations on three different CPUs name the wrong one: on a
// set of one or two CPUs, the CPU that made two of them could have repeated
// its own error. The CPUs here are made up; any numbers do.
TEST(LoadVerify, ACpuIsNamedOnlyWhenThreeCpusComputed) {
  constexpr int32_t Unknown = -1;
  const struct {
    const char* What;
    int32_t Owner, Checker, Third;
    TLoadVerdict Verdict;
    int32_t Wrong;
    const char* Says;
  } Cases[] = {
      {"three CPUs, owner odd", 3, 7, 11, TLoadVerdict::OwnerWrong, 3, "CPU 3 was wrong"},
      {"three CPUs, checker odd", 3, 7, 11, TLoadVerdict::CheckerWrong, 7, "CPU 7 was wrong"},
      {"three CPUs, neither", 3, 7, 11, TLoadVerdict::Unsettled, -1, "settles nothing"},
      {"two CPUs, third on the checker's", 4, 3, 3, TLoadVerdict::OwnerWrong, -1, "cannot tell which CPU was wrong"},
      {"two CPUs, third on the owner's", 4, 3, 4, TLoadVerdict::CheckerWrong, -1, "cannot tell which CPU was wrong"},
      {"two CPUs, both versions on one", 3, 3, 4, TLoadVerdict::OwnerWrong, -1, "cannot tell which CPU was wrong"},
      {"two CPUs, neither", 4, 3, 3, TLoadVerdict::Unsettled, -1, "settles nothing"},
      {"one CPU", 7, 7, 7, TLoadVerdict::OwnerWrong, -1, "cannot tell which CPU was wrong"},
      {"one CPU, checker odd", 7, 7, 7, TLoadVerdict::CheckerWrong, -1, "cannot tell which CPU was wrong"},
      {"owner's CPU unknown", Unknown, 7, 11, TLoadVerdict::OwnerWrong, -1, "cannot tell which CPU was wrong"},
      {"third's CPU unknown", 3, 7, Unknown, TLoadVerdict::CheckerWrong, -1, "cannot tell which CPU was wrong"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TLoadMismatch M;
    M.OwnerCpu = C.Owner;
    M.CheckerCpu = C.Checker;
    M.ThirdCpu = C.Third;
    M.Verdict = C.Verdict;
    EXPECT_EQ(WrongCpu(M), C.Wrong);
    const std::string Line = MismatchLine(M);
    EXPECT_NE(Line.find(C.Says), std::string::npos) << Line;
    // The line may accuse a CPU exactly when WrongCpu returns one. The phrase "cannot tell which
    // CPU was wrong" itself contains "was wrong", so the second search is needed to keep it from
    // counting as an accusation.
    EXPECT_EQ(Line.find("was wrong") != std::string::npos && Line.find("cannot tell") == std::string::npos,
              C.Wrong >= 0)
        << Line;
  }
}

}  // namespace
