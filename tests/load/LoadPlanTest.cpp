// How a batch is shared out: every worker one band of one picture, groups
// of at most 16 as even as possible, and checks that always cross to
// another worker and meet every pair over a run.
#include "load/uLoadPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// Distinct slot and band pairs, one for each of N roles, together with band counts that add up to
// N, show that workers and bands match one to one. The worker counts sit on both sides of
// multiples of 16, where a further picture becomes necessary.
TEST(LoadPlan, EveryWorkerGetsOneBandAndEveryBandOneWorker) {
  for (const int32_t N : {1, 2, 3, 15, 16, 17, 31, 32, 33, 64, 100, 255, 256}) {
    const TLoadLayout L = PlanLayout(N);
    ASSERT_EQ(int32_t(L.Roles.size()), N);
    std::set<std::pair<int32_t, int32_t>> Seen;
    for (const TLoadRole& R : L.Roles) {
      // The slot indexes SlotBands just below, so a bad one must end the test here instead of
      // reading past the vector.
      ASSERT_GE(R.Slot, 0);
      ASSERT_LT(R.Slot, int32_t(L.SlotBands.size()));
      EXPECT_EQ(R.Bands, L.SlotBands[size_t(R.Slot)]);
      EXPECT_LT(R.Band, R.Bands);
      EXPECT_TRUE(Seen.insert({R.Slot, R.Band}).second) << N << " workers: a band given twice";
    }
    int32_t Bands = 0;
    for (const int32_t B : L.SlotBands) {
      EXPECT_LE(B, LoadMaxBandsPerPicture);
      Bands += B;
    }
    EXPECT_EQ(Bands, N) << "no band without a worker";
    const auto [Small, Large] = std::minmax_element(L.SlotBands.begin(), L.SlotBands.end());
    EXPECT_LE(*Large - *Small, 1) << N << " workers: groups as even as possible";
    // Adding 15 before dividing rounds up: 16 workers need 1 picture, 17 need 2 (9 and 8 bands)
    // and 33 need 3 of 11 bands each.
    EXPECT_EQ(int32_t(L.SlotBands.size()), (N + 15) / 16) << "no more pictures than needed";
    for (size_t s = 0; s < L.Recorder.size(); ++s)
      EXPECT_EQ(L.Roles[size_t(L.Recorder[s])].Slot, int32_t(s)) << "a slot is recorded by one of its own workers";
  }
}

TEST(LoadPlan, GivenFramesHaveNoRecorderButTheSameBands) {
  for (const int32_t N : {1, 2, 16, 17, 40}) {
    const TLoadLayout Recorded = PlanLayout(N);
    const TLoadLayout Given = PlanLayout(N, /*Recorded=*/false);
    EXPECT_EQ(Given.SlotBands, Recorded.SlotBands) << N;
    ASSERT_EQ(Given.Roles.size(), Recorded.Roles.size());
    for (size_t r = 0; r < Given.Roles.size(); ++r)
      EXPECT_EQ(Given.Roles[r].Band, Recorded.Roles[r].Band) << N;
    // The recorder list keeps one entry for each slot, holding NoRecorder, rather than being
    // empty.
    EXPECT_EQ(Given.Recorder, std::vector<int32_t>(Given.SlotBands.size(), NoRecorder)) << N;
  }
}

TEST(LoadPlan, ChecksCrossToAnotherWorkerAndMeetEveryPair) {
  // A lone worker has nobody else to check it, so the manager does, whatever the batch number.
  EXPECT_EQ(CheckerOf(0, 1, 0), CheckedByManager);
  EXPECT_EQ(CheckerOf(0, 1, 7), CheckedByManager);
  for (const int32_t N : {2, 3, 5, 15, 16, 17, 64}) {
    std::set<std::pair<int32_t, int32_t>> Pairs;
    for (uint64_t Batch = 0; Batch < uint64_t(N - 1); ++Batch) {
      std::vector<int32_t> Load(size_t(N), 0);
      for (int32_t Owner = 0; Owner < N; ++Owner) {
        const int32_t Checker = CheckerOf(Owner, N, Batch);
        ASSERT_GE(Checker, 0);
        ASSERT_LT(Checker, N);
        EXPECT_NE(Checker, Owner) << "a worker never checks itself";
        ++Load[size_t(Checker)];
        Pairs.insert({Owner, Checker});
      }
      // N checks spread over N workers with none given two means that each has exactly one.
      EXPECT_EQ(*std::max_element(Load.begin(), Load.end()), 1) << "one check per worker and batch";
    }
    // Pairs are ordered, owner then checker. For 3 workers, 2 batches of 3 checks make 6 pairs,
    // which is 3 * 2, so none may repeat within those batches.
    EXPECT_EQ(Pairs.size(), size_t(N) * size_t(N - 1)) << N << " workers: every pair meets within N-1 batches";
  }
  // The batch counter of a very long run wraps without a self-check.
  EXPECT_NE(CheckerOf(3, 7, UINT64_MAX), 3);
}

}  // namespace
