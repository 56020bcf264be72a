// One batch of the engine on a manager the caller owns, rendering frames it
// is given (as the window runs it after each frame): every worker renders its
// band and is checked by another, nobody records over the given frame, the
// picture is the frame's, and a flipped bit is found, put down to the worker
// that flipped it, and gone in the next batch.
#include "load/uLoadBatch.h"

#include "render/uBandReplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>

namespace {

constexpr int64_t Ms = 1'000'000;

class LoadBatchTest : public testing::TestWithParam<int32_t> {
protected:
  // A frame of the load program's own scene, to be given to another.
  LoadBatchTest() : FSourceLayout(PlanLayout(1)), FSource(FSourceLayout, 2, MixedPattern, 7) {}
  const THogeRenderLog& Frame() { return FSource.Slot(0).Log(); }

private:
  TLoadLayout FSourceLayout;
  TLoadScene FSource;
};

TEST_P(LoadBatchTest, GivenFramesAreRenderedCheckedAndAFlipIsPutDownToItsWorker) {
  const int32_t N = GetParam();
  const TLoadLayout Layout = PlanLayout(N, /*Recorded=*/false);
  TLoadScene Scene(Layout);
  Scene.Show(Frame());
  const std::atomic<bool> Stop{false};
  TLoadBatch Batch(Scene, Layout, Stop, /*Verify=*/true);
  TMultiCoreThreadManager Pool(N, MultiCoreJobCapacity, /*AssignProcessors=*/false);
  THogeBitmap Reference;
  Reference.SetSize(SceneWidth, SceneHeight);
  ReplayBand(Frame(), Reference, 0, SceneHeight);

  for (uint64_t b = 0; b < 3; ++b) {
    const bool Flip = b == 1;
    Batch.Plan(b, Flip ? N - 1 : -1);
    const int64_t DispatchNs = MonotonicNs();
    Batch.Dispatch(Pool, PlanTailDuty(50, 4 * Ms, 0, DispatchNs + 2 * Ms));
    Pool.WaitAll(1);
    std::set<int32_t> Workers;
    for (const TLoadTicket& T : Batch.Tickets()) {
      EXPECT_TRUE(T.Completed) << "batch " << b;
      EXPECT_GT(T.RoundsDone, 0) << "batch " << b;
      // Its rounds were timed: the longest took some time, and no longer
      // than the batch was out.
      EXPECT_GT(T.LongestRoundNs, 0) << "batch " << b;
      EXPECT_LE(T.LongestRoundNs, MonotonicNs() - DispatchNs) << "batch " << b;
      Workers.insert(T.Worker);
    }
    EXPECT_EQ(Workers.size(), size_t(N)) << "each worker ran one ticket, and each was named";
    EXPECT_EQ(*Workers.begin(), 0);
    const std::vector<TLoadCheck>& Checks = Batch.Compare();
    ASSERT_EQ(Checks.size(), size_t(N)) << "every band compared in batch " << b;
    for (const TLoadCheck& C : Checks) {
      EXPECT_NE(C.CheckerWorker, Batch.Tickets()[size_t(C.Owner)].Worker) << "nobody checks itself";
      const bool Flipped = Flip && C.Owner == N - 1;
      EXPECT_EQ(C.Match, !Flipped) << "role " << C.Owner << " in batch " << b;
      if (C.Match)
        continue;
      const TLoadMismatch M = Batch.Settle(C);
      EXPECT_EQ(M.Verdict, TLoadVerdict::OwnerWrong);
      EXPECT_EQ(M.OwnerWorker, Batch.Tickets()[size_t(C.Owner)].Worker);
      EXPECT_TRUE(M.Pixel.Found);
      EXPECT_EQ(M.Pixel.A ^ M.Pixel.B, 1u << 4) << "one bit";
      EXPECT_GE(M.Pixel.Y, M.FirstRow);
      EXPECT_LT(M.Pixel.Y, M.EndRow);
      EXPECT_EQ(M.ThirdValue, M.Pixel.B) << "the third computation agrees with the checker";
    }
    if (Flip)
      continue;
    for (int32_t Y = 0; Y < SceneHeight; ++Y) {
      ASSERT_EQ(std::memcmp(Scene.Slot(0).Picture.Rows()[Y], Reference.Rows()[Y], SceneWidth * sizeof(uint32_t)), 0)
          << "row " << Y << " of batch " << b << " is not the given frame's";
    }
  }
  EXPECT_EQ(Scene.Slot(0).Current, 0) << "nobody recorded a frame of its own";
  EXPECT_EQ(Scene.Slot(0).Log().Count(), Frame().Count());
}

INSTANTIATE_TEST_SUITE_P(Workers, LoadBatchTest, testing::Values(1, 2, 4, 17));

}  // namespace
