// The command log and the banded renderer: recording, band layout, and
// banded output equal to one unbanded replay whatever the worker count.

#include "RenderScene.h"

#include "multicore/uMultiCore.h"
#include "render/uRender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t TargetWidth = 800;
// The height fixes the expected band boundaries further down. With 600 rows, 16 bands cannot be
// equal, since 600 / 16 is 37.5.
constexpr int32_t TargetHeight = 600;
constexpr int32_t Level10Sprites = 2000;

// A manager of exactly Workers workers, unpinned (UsableThreadCount would
// cap it at the active processors).
class TWorkers : public TMultiCoreThreadManager {
public:
  explicit TWorkers(int32_t Workers, int32_t JobCapacity = 256)
      : TMultiCoreThreadManager(Workers, JobCapacity, false) {}
};

// Comparing raw bytes is exact here because the command is packed and has no padding with
// undefined content. Bitmaps are compared by address, not by their pixels.
bool SameBytes(const THogeRenderCommand& A, const THogeRenderCommand& B) {
  return std::memcmp(&A, &B, sizeof A) == 0;
}

// An 800 x 600 renderer with a level-10 scene recorded, and its unbanded picture.
class BandedScene : public ::testing::TestWithParam<uint32_t> {
protected:
  // One generator feeds the sprites and then the scene, so the order of these calls is part of the
  // picture a seed gives. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    std::mt19937 Rng(GetParam());
    Sprites = MakeSpriteSet(Rng);
    ASSERT_TRUE(Render.SetSize(TargetWidth, TargetHeight));
    ASSERT_TRUE(Expected.SetSize(TargetWidth, TargetHeight));
    RecordRandomScene(Render, Sprites, Level10Sprites, Rng);
    RenderUnbanded(Render.Log(), Expected);
  }

  // Spoils the target so a band that is not drawn shows.
  void Spoil() { Render.Target().FillRows(0x5A5A5A5Au, 0, TargetHeight); }

  // The log holds plain pointers to these sprites, so they must live as long as it is replayed.
  // Declared before Render, they are destroyed after it.
  std::vector<std::unique_ptr<THogeBitmap>> Sprites;
  THogeRender Render;
  THogeBitmap Expected;
};

}  // namespace

// One byte of Kind is followed directly by two 4-byte coordinates and a pointer, hence the offsets
// 0, 1, 5 and 9. With 8-byte pointers Color starts at 17.
TEST(RenderCommand, IsPackedAndStartsAllZero) {
  EXPECT_EQ(offsetof(THogeRenderCommand, Kind), 0u);
  EXPECT_EQ(offsetof(THogeRenderCommand, X), 1u);
  EXPECT_EQ(offsetof(THogeRenderCommand, Y), 5u);
  EXPECT_EQ(offsetof(THogeRenderCommand, Bitmap), 9u);
  EXPECT_EQ(offsetof(THogeRenderCommand, Color), 9u + sizeof(void*));

  // Declared without braces, so the zeros have to come from the type itself and not from value
  // initialisation at this spot.
  THogeRenderCommand Fresh;
  const std::vector<unsigned char> Zero(sizeof Fresh, 0);
  EXPECT_EQ(std::memcmp(&Fresh, Zero.data(), sizeof Fresh), 0);
}

// Whole commands are compared, so a fill that left something in X, Y or Bitmap, or a sprite that
// left a Color, would fail.
TEST(RenderCommand, RecordingSetsOnlyItsOwnFields) {
  THogeBitmap Sprite;
  THogeRender Render;
  Render.AddClear(0x11223344u);
  Render.AddSprite(-7, 9, &Sprite);
  Render.AddSprite(3, 4, nullptr);
  ASSERT_EQ(Render.Log().Count(), 3);
  const THogeRenderCommand* Items = Render.Log().Items();
  EXPECT_TRUE(SameBytes(Items[0], Command(0, 0, 0, nullptr, 0x11223344u)));
  EXPECT_TRUE(SameBytes(Items[1], Command(1, -7, 9, &Sprite, 0)));
  EXPECT_TRUE(SameBytes(Items[2], Command(1, 3, 4, nullptr, 0)));

  Render.Clear();
  EXPECT_EQ(Render.Log().Count(), 0);
  EXPECT_EQ(Render.Log().Capacity(), THogeRender::LogCapacity);
}

TEST(RenderLog, FullLogKeepsItsFirstCommandsAndCountAtCapacity) {
  struct TCase {
    int32_t Capacity;
    int32_t Kept;
  };
  // A negative capacity counts as 0. Each log is offered five commands too many: with capacity 4,
  // i runs from 0 to 8 and the commands 4 to 8 must vanish without replacing the first four.
  for (const TCase Case : {TCase{4, 4}, TCase{1, 1}, TCase{0, 0}, TCase{-3, 0}}) {
    SCOPED_TRACE(Case.Capacity);
    THogeRenderLog Log(Case.Capacity);
    EXPECT_EQ(Log.Capacity(), Case.Kept);
    for (int32_t i = 0; i < Case.Kept + 5; ++i)
      Log.Add(Command(1, i, -i, nullptr, uint32_t(i)));
    ASSERT_EQ(Log.Count(), Case.Kept);
    for (int32_t i = 0; i < Case.Kept; ++i)
      EXPECT_TRUE(SameBytes(Log.Items()[i], Command(1, i, -i, nullptr, uint32_t(i))));
    Log.Clear();
    EXPECT_EQ(Log.Count(), 0);
  }
}

TEST(RenderLog, OverfullFrameRendersWhatTheLogHolds) {
  THogeRender Render;
  ASSERT_TRUE(Render.SetSize(64, 48));
  THogeBitmap White;
  ASSERT_TRUE(White.SetSize(64, 48));
  White.FillRows(0xFFFFFFFFu, 0, 48);

  for (int32_t i = 0; i < THogeRender::LogCapacity; ++i)
    Render.AddClear(uint32_t(i));
  Render.AddSprite(0, 0, &White);  // beyond the capacity: dropped
  ASSERT_EQ(Render.Log().Count(), THogeRender::LogCapacity);

  TWorkers Workers(3);
  Render.Render(&Workers);
  const std::vector<uint32_t> Last(size_t(64) * 48, uint32_t(THogeRender::LogCapacity - 1));
  EXPECT_EQ(FirstDifference(Render.Target(), Last), "");
}

TEST(RenderBands, BoundariesForHeight600) {
  struct TCase {
    int32_t N;
    std::vector<int32_t> Boundaries;
  };
  const TCase Cases[] = {
      {1, {0, 600}},
      {2, {0, 300, 600}},
      {7, {0, 85, 171, 257, 342, 428, 514, 600}},
      {16, {0, 37, 75, 112, 150, 187, 225, 262, 300, 337, 375, 412, 450, 487, 525, 562, 600}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.N);
    std::vector<int32_t> Boundaries;
    for (int32_t i = 0; i <= Case.N; ++i)
      Boundaries.push_back(THogeRender::BandStart(i, Case.N, 600));
    EXPECT_EQ(Boundaries, Case.Boundaries);

    // Render lays out exactly these bands, one per worker, on its own target.
    THogeRender Render;
    ASSERT_TRUE(Render.SetSize(8, 600));
    TWorkers Workers(Case.N);
    Render.Render(&Workers);
    ASSERT_EQ(Render.BandCount(), Case.N);
    for (int32_t i = 0; i < Case.N; ++i) {
      EXPECT_EQ(Render.Band(i).FirstRow, Case.Boundaries[size_t(i)]);
      EXPECT_EQ(Render.Band(i).EndRow, Case.Boundaries[size_t(i) + 1]);
      EXPECT_EQ(Render.Band(i).Target, &Render.Target());
      EXPECT_EQ(Render.Band(i).Log, &Render.Log());
    }
  }
}

TEST(RenderBands, SixteenBandsOf600RowsAre37Or38High) {
  // Rounding 37.5 * i down makes the heights alternate: 0 to 37 is 37 rows, 37 to 75 is 38.
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t Height = THogeRender::BandStart(i + 1, 16, 600) - THogeRender::BandStart(i, 16, 600);
    EXPECT_TRUE(Height == 37 || Height == 38) << "band " << i << " is " << Height << " rows";
  }
}

TEST_P(BandedScene, UnbandedReplayMatchesPixelByPixelPainting) {
  // Expected is the yardstick of the banded tests below, so it is itself held against a painter
  // that shares no kernels with the renderer.
  EXPECT_EQ(FirstDifference(Expected, PaintNaively(Render.Log(), TargetWidth, TargetHeight)), "");
}

TEST_P(BandedScene, EveryBandCountGivesTheUnbandedPicture) {
  for (int32_t N = 1; N <= THogeRender::MaxBands; ++N) {
    SCOPED_TRACE(N);
    TWorkers Workers(N);
    Spoil();
    Render.Render(&Workers);
    ASSERT_EQ(Render.BandCount(), N);
    EXPECT_EQ(FirstDifference(Render.Target(), Expected), "");
  }
}

// The band table has 16 entries; more workers than that must neither write
// past it nor leave rows undrawn. UsableThreadCount caps a pool at the active
// processors, so the manager is built directly to have more than 16 workers.
TEST_P(BandedScene, MoreThanSixteenWorkersUseSixteenBands) {
  TWorkers Workers(20);
  ASSERT_EQ(Workers.ThreadCount(), 20);
  // 70 frames, so the manager's rotation moves the bands onto workers 16 .. 19.
  for (int32_t Frame = 0; Frame < 70; ++Frame) {
    SCOPED_TRACE(Frame);
    Spoil();
    Render.Render(&Workers);
    ASSERT_EQ(Render.BandCount(), THogeRender::MaxBands);
    ASSERT_EQ(Render.Band(THogeRender::MaxBands - 1).EndRow, TargetHeight);
    ASSERT_EQ(FirstDifference(Render.Target(), Expected), "");
  }
}

TEST_P(BandedScene, WithoutWorkersRendersOneBandHere) {
  {
    TWorkers Workers(4);
    Render.Render(&Workers);
  }
  Spoil();
  Render.Render(nullptr);
  ASSERT_EQ(Render.BandCount(), 1);
  EXPECT_EQ(Render.Band(0).FirstRow, 0);
  EXPECT_EQ(Render.Band(0).EndRow, TargetHeight);
  EXPECT_EQ(FirstDifference(Render.Target(), Expected), "");
}

// The renderer draws on the manager it is given: the process-wide MultiCore
// (the window's) neither replaces it nor gets any of its jobs.
TEST_P(BandedScene, RendersOnTheGivenManagerNotTheGlobalOne) {
  CreateMultiCore(2, false);
  ASSERT_NE(MultiCore, nullptr);
  const uint32_t GlobalDispatches = MultiCore->DispatchCount();
  {
    TWorkers Workers(5);
    Spoil();
    Render.Render(&Workers);
    EXPECT_EQ(Render.BandCount(), 5);
    EXPECT_EQ(Workers.DispatchCount(), 1u);
    EXPECT_EQ(FirstDifference(Render.Target(), Expected), "");
  }
  Spoil();
  Render.Render(nullptr);
  EXPECT_EQ(Render.BandCount(), 1);
  EXPECT_EQ(FirstDifference(Render.Target(), Expected), "");
  EXPECT_EQ(MultiCore->DispatchCount(), GlobalDispatches);
  FreeMultiCore();
}

// A manager with fewer job slots than workers drops the last bands' jobs;
// those bands are drawn on the calling thread instead of staying stale.
TEST_P(BandedScene, BandsBeyondTheJobCapacityAreStillDrawn) {
  TWorkers Workers(8, 3);
  Spoil();
  Render.Render(&Workers);
  EXPECT_EQ(Render.BandCount(), 8);
  EXPECT_EQ(FirstDifference(Render.Target(), Expected), "");
}

// The frame's timing lies within the Render call that drew it, for bands
// drawn by workers and for those drawn on the caller (beyond the job
// capacity); a frame drawn here alone reports none.
TEST_P(BandedScene, TimingOfTheLastFrameLiesWithinItsRender) {
  struct TCase {
    int32_t Workers;
    int32_t JobCapacity;
  };
  for (const TCase C : {TCase{1, 256}, TCase{4, 256}, TCase{8, 3}}) {
    SCOPED_TRACE(testing::Message() << C.Workers << " workers, " << C.JobCapacity << " job slots");
    TWorkers Workers(C.Workers, C.JobCapacity);
    const auto Before = std::chrono::steady_clock::now();
    Render.Render(&Workers);
    const int64_t WallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - Before).count();
    const THogeFrameTiming Timing = Render.LastTiming();
    EXPECT_TRUE(Timing.Banded);
    EXPECT_GE(Timing.LastStartNs, 0);
    EXPECT_LT(Timing.LastStartNs, WallNs);
    EXPECT_GT(Timing.LongestBandNs, 0);
    EXPECT_LT(Timing.LongestBandNs, WallNs);
  }
  Render.Render(nullptr);
  EXPECT_FALSE(Render.LastTiming().Banded);
}

// The seeds are fixed, so a failing scene comes back the same on the next run.
INSTANTIATE_TEST_SUITE_P(RenderSeeds, BandedScene, ::testing::Values(1u, 20240607u, 0xC0FFEEu));

class RenderReplay : public ::testing::TestWithParam<int32_t> {
protected:
  void SetUp() override {
    ASSERT_TRUE(Render.SetSize(TargetWidth, TargetHeight));
    ASSERT_TRUE(Sprite.SetSize(128, 128));
    Sprite.FillRows(0x01020304u, 0, 128);
    // Starts from a pattern no test expects, so rows that a replay misses are noticed.
    Render.Target().FillRows(0x5A5A5A5Au, 0, TargetHeight);
  }
  std::vector<uint32_t> Uniform(uint32_t Color) const {
    return std::vector<uint32_t>(size_t(TargetWidth) * TargetHeight, Color);
  }

  THogeRender Render;
  THogeBitmap Sprite;
  TWorkers Workers{GetParam()};
};

TEST_P(RenderReplay, BlackFillAloneLeavesTheTargetBlack) {
  Render.AddClear(0);
  Render.Render(&Workers);
  EXPECT_EQ(FirstDifference(Render.Target(), Uniform(0)), "");
}

TEST_P(RenderReplay, FillAfterSpritesCoversThem) {
  Render.AddClear(0);
  for (int32_t Y = -64; Y < TargetHeight; Y += 50)
    Render.AddSprite(Y, Y, &Sprite);
  Render.AddClear(0x00336699u);
  Render.Render(&Workers);
  EXPECT_EQ(FirstDifference(Render.Target(), Uniform(0x00336699u)), "");
}

TEST_P(RenderReplay, UnknownKindsAreSkipped) {
  Render.AddClear(0x00101010u);
  for (const uint8_t Kind : {uint8_t(2), uint8_t(3), uint8_t(0x7F), uint8_t(0xFF)}) {
    Render.Log().Add(Command(Kind, 0, 0, &Sprite, 0xFFFFFFFFu));
    Render.Log().Add(Command(Kind, 300, 290, &Sprite, 0));
  }
  Render.Render(&Workers);
  EXPECT_EQ(FirstDifference(Render.Target(), Uniform(0x00101010u)), "");
}

TEST_P(RenderReplay, SpriteWithoutImageDrawsNothing) {
  Render.AddClear(0x00101010u);
  Render.AddSprite(0, 0, nullptr);
  Render.AddSprite(400, 299, nullptr);
  ASSERT_EQ(Render.Log().Count(), 3);
  Render.Render(&Workers);
  EXPECT_EQ(FirstDifference(Render.Target(), Uniform(0x00101010u)), "");
}

INSTANTIATE_TEST_SUITE_P(RenderWorkers, RenderReplay, ::testing::Values(1, 2, 7, 16));
