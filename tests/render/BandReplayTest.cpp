// The band replay against a command-by-command replay of the same log with
// FillRows and DrawAdd. The replay leaves the log's order (it starts at the
// band's last fill and adds sprites strip by strip), so these cases aim at
// what that could get wrong: fills between sprites, no fill at all over an
// old picture, logs longer than one gathering pass, bands outside or across
// the target, very tall targets and positions near the integer limits.

#include "RenderScene.h"

#include "render/uKernels.h"
#include "render/uRender.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <vector>

namespace {

// The log as recorded, one command after the other.
void ReplayInOrder(const THogeRenderLog& Log, THogeBitmap& Target, int32_t FirstRow, int32_t EndRow) {
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand& C = Log.Items()[i];
    if (C.Kind == HogeCommandFill)
      Target.FillRows(C.Color, FirstRow, EndRow);
    else if (C.Kind == HogeCommandSprite)
      Target.DrawAdd(C.X, C.Y, C.Bitmap, FirstRow, EndRow);
  }
}

void Noise(THogeBitmap& Bitmap, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t x = 0; x < Bitmap.Width(); ++x)
      Bitmap.Rows()[y][x] = Rng();
}

struct TScene {
  std::mt19937 Rng{99};
  std::vector<std::unique_ptr<THogeBitmap>> Sprites = MakeSpriteSet(Rng);

  THogeBitmap* AnySprite() { return Sprites[Rng() % Sprites.size()].get(); }
  // Sprites anywhere on and around a W x H target, a few without an image.
  void AddSprites(THogeRenderLog& Log, int32_t Count, int32_t W, int32_t H) {
    for (int32_t i = 0; i < Count; ++i) {
      const int32_t X = int32_t(Rng() % uint32_t(W + 260)) - 130;
      const int32_t Y = int32_t(Rng() % uint32_t(H + 260)) - 130;
      Log.Add(Command(HogeCommandSprite, X, Y, i % 97 == 0 ? nullptr : AnySprite(), 0));
    }
  }
};

struct TCase {
  const char* Name;
  int32_t W, H;
  int32_t FirstRow, EndRow;
  std::function<void(THogeRenderLog&, TScene&, int32_t W, int32_t H)> Record;
};

const TCase Cases[] = {
    {"fill then sprites", 800, 600, 0, 600,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0));
       S.AddSprites(L, 2000, W, H);
     }},
    {"no fill: sprites add onto the old picture", 800, 600, 120, 377,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) { S.AddSprites(L, 700, W, H); }},
    {"fills between sprites", 800, 600, 37, 412,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       S.AddSprites(L, 300, W, H);
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00102030u));
       S.AddSprites(L, 300, W, H);
       L.Add(Command(7, 10, 10, S.AnySprite(), 0xFFFFFFFFu));  // unknown kind, skipped
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x01010101u));
       S.AddSprites(L, 300, W, H);
     }},
    {"fill last covers every sprite", 300, 200, 0, 200,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       S.AddSprites(L, 400, W, H);
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00ABCDEFu));
     }},
    {"more sprites than one pass gathers, no fill", 640, 480, 0, 480,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) { S.AddSprites(L, 3900, W, H); }},
    {"more sprites than one pass gathers, after a fill", 640, 480, 100, 101,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00030303u));
       S.AddSprites(L, 3900, W, H);
     }},
    {"band hanging over both ends", 500, 300, -50, 9000,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00050505u));
       S.AddSprites(L, 500, W, H);
     }},
    {"band wholly above the target", 500, 300, -90, -10,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00050505u));
       S.AddSprites(L, 200, W, H);
     }},
    {"band below the target", 500, 300, 300, 400,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00050505u));
       S.AddSprites(L, 200, W, H);
     }},
    {"reversed band", 500, 300, 200, 100,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00050505u));
       S.AddSprites(L, 200, W, H);
     }},
    {"tall target: taller strips", 40, 5000, 0, 5000,
     [](THogeRenderLog& L, TScene& S, int32_t W, int32_t H) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00020202u));
       S.AddSprites(L, 1500, W, H);
     }},
    {"positions near the integer limits", 200, 100, 0, 100,
     [](THogeRenderLog& L, TScene& S, int32_t, int32_t) {
       L.Add(Command(HogeCommandFill, 0, 0, nullptr, 0x00020202u));
       for (const int32_t X : {INT_MIN, INT_MIN + 5, -130, 150, INT_MAX - 5, INT_MAX})
         for (const int32_t Y : {INT_MIN, INT_MIN + 5, -100, 50, INT_MAX - 5, INT_MAX})
           L.Add(Command(HogeCommandSprite, X, Y, S.Sprites.back().get(), 0));
     }},
    {"empty log", 100, 100, 0, 100, [](THogeRenderLog&, TScene&, int32_t, int32_t) {}},
};

}  // namespace

// Every kernel version: each has its own strip kernel.
class BandReplay : public ::testing::TestWithParam<TKernelKind> {
protected:
  void SetUp() override {
    if (!SelectKernel(GetParam()))
      GTEST_SKIP() << KernelName(GetParam()) << " is not supported by this processor";
  }
  void TearDown() override { SelectKernel(TKernelKind::Auto); }
};

TEST_P(BandReplay, EqualsTheReplayInRecordingOrder) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TScene Scene;
    THogeRenderLog Log(4096);
    C.Record(Log, Scene, C.W, C.H);
    THogeBitmap Actual, Expected;
    ASSERT_TRUE(Actual.SetSize(C.W, C.H));
    ASSERT_TRUE(Expected.SetSize(C.W, C.H));
    // The same old picture on both: rows outside the band must keep it.
    Noise(Actual, 5);
    Noise(Expected, 5);
    THogeRenderBand Band{&Log, C.FirstRow, C.EndRow, &Actual};
    RenderBand(&Band);
    ReplayInOrder(Log, Expected, C.FirstRow, C.EndRow);
    EXPECT_EQ(FirstDifference(Actual, Expected), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, BandReplay,
                         ::testing::ValuesIn(KernelVersions),
                         [](const auto& Info) { return std::string(KernelName(Info.param)); });
