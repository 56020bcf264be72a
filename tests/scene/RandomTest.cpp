#include "scene/uRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

TEST(Random, StaysInRangeForOneAndForLargeN) {
  RandSeed(1);
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(Random(1), 0);
  const int32_t Large = std::numeric_limits<int32_t>::max();
  bool SawUpperHalf = false;
  for (int i = 0; i < 10000; ++i) {
    const int32_t Value = Random(Large);
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, Large);
    SawUpperHalf = SawUpperHalf || Value > Large / 2;
  }
  EXPECT_TRUE(SawUpperHalf);
}

TEST(Random, NonPositiveNGivesZero) {
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  EXPECT_EQ(Random(std::numeric_limits<int32_t>::min()), 0);
}

TEST(Random, SameSeedSameSequence) {
  std::vector<int32_t> First, Second;
  RandSeed(42);
  for (int i = 0; i < 100; ++i)
    First.push_back(Random(1000));
  RandSeed(42);
  for (int i = 0; i < 100; ++i)
    Second.push_back(Random(1000));
  EXPECT_EQ(First, Second);
}

// The sequence is ours, not the standard library's: a seeded scene is the
// same picture on every toolchain. These are mt19937_64's first outputs for
// seed 5489 reduced without bias.
TEST(Random, SeededSequenceIsFixed) {
  RandSeed(5489);
  const std::vector<int32_t> Expected = {Random(1000), Random(1000), Random(1000)};
  // mt19937_64 default-seed outputs: 14514284786278117030, 4620546740167642908,
  // 13109570281517897720; none falls below the rejection threshold for 1000.
  EXPECT_EQ(Expected, (std::vector<int32_t>{30, 908, 720}));
}

TEST(Random, UniformWhereModuloWouldBeBiased) {
  // For N = 3 * 2^29 a plain modulo of 32-bit draws favours the lower third;
  // with 64-bit draws and rejection each third gets about a third.
  RandSeed(7);
  const int32_t N = 3 << 29;
  int Thirds[3] = {0, 0, 0};
  const int Draws = 30000;
  for (int i = 0; i < Draws; ++i)
    ++Thirds[Random(N) / (1 << 29)];
  for (int Count : Thirds)
    EXPECT_NEAR(Count, Draws / 3, Draws / 30);
}

TEST(RandomStep, GivesEachNonZeroStepFromMinusEightToSevenAboutEqually) {
  RandSeed(2024);
  std::map<int32_t, int> Seen;
  const int Draws = 150000;
  for (int i = 0; i < Draws; ++i)
    ++Seen[RandomStep()];
  std::vector<int32_t> Values;
  for (const auto& [Value, Count] : Seen) {
    Values.push_back(Value);
    // Each of 15 values: 10,000 expected, standard deviation about 97.
    EXPECT_NEAR(Count, Draws / 15, 600) << "step " << Value;
  }
  EXPECT_EQ(Values, (std::vector<int32_t>{-8, -7, -6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
