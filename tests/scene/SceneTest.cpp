// The scene every program draws: the pixels a frame adds (per band and in
// all, one count for the benchmarks and the load engine), and the frame a
// scene records.
#include "scene/uRandom.h"
#include "scene/uScene.h"
#include "scene/uScenePixels.h"
#include "scene/uSceneSprites.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct TPixelCase {
  const char* Name;
  int32_t X, Y;                  // the 10 x 10 sprite's top-left corner
  std::array<int64_t, 3> Bands;  // on a 100 x 90 picture cut into 0-30, 30-60, 60-90
};

// The counts are clipped width times the rows in each band. At X = -4 six columns remain, and rows
// 40 to 49 all lie in the middle band: 6 * 10 = 60. At (95, 85) a 5 x 5 corner remains, giving 25.
// At Y = 25 five rows fall on each side of the cut at 30, 50 pixels each.
const TPixelCase PixelCases[] = {
    {"inside one band", 5, 5, {100, 0, 0}},
    {"across two bands", 0, 25, {50, 50, 0}},
    {"cut by the left edge", -4, 40, {0, 60, 0}},
    {"cut by the right and bottom edges", 95, 85, {0, 0, 25}},
    {"above the picture", 10, -10, {0, 0, 0}},
    {"right of the picture", 200, 10, {0, 0, 0}},
};

class ScenePixels : public testing::TestWithParam<TPixelCase> {};

// The clear covers the whole picture yet adds nothing to the expected counts; only sprites with an
// image do.
TEST_P(ScenePixels, EachBandGetsTheClippedRowsItHolds) {
  const TPixelCase& C = GetParam();
  THogeBitmap Sprite;
  ASSERT_TRUE(Sprite.SetSize(10, 10));
  THogeRender Render;
  Render.AddClear(OpaqueBlack);
  Render.AddSprite(C.X, C.Y, &Sprite);
  Render.AddSprite(C.X, C.Y, nullptr);  // a sprite without an image adds nothing
  // Starting from -1 exposes a band that is never written, because an untouched 0 would pass for
  // an empty one.
  std::array<int64_t, 3> Bands{-1, -1, -1};
  CountBandPixels(Render.Log(), 100, 90, Bands);
  EXPECT_EQ(Bands, C.Bands);
  EXPECT_EQ(AddedPixels(Render.Log(), 100, 90), std::accumulate(C.Bands.begin(), C.Bands.end(), int64_t(0)));
}

INSTANTIATE_TEST_SUITE_P(Sprites, ScenePixels, testing::ValuesIn(PixelCases),
                         [](const testing::TestParamInfo<TPixelCase>& Info) {
                           std::string Name = Info.param.Name;
                           for (char& c : Name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return Name;
                         });

// Compares the commands byte by byte, image pointers included, so two logs match only if they
// refer to the same bitmap objects, not merely to equal pictures. The counts are compared first,
// which keeps memcmp within both logs.
bool SameCommands(const THogeRenderLog& A, const THogeRenderLog& B) {
  return A.Count() == B.Count() &&
         std::memcmp(A.Items(), B.Items(), size_t(A.Count()) * sizeof(THogeRenderCommand)) == 0;
}

TEST(Scene, RecordStartsEveryFrameOnAClearedLog) {
  // Scene objects hold pointers to these images, so the sprites are declared first and destroyed
  // after the scene.
  TSceneSprites Sprites;
  RandSeed(7);
  TScene Scene(Sprites.Images(), 2, MixedPattern);
  ASSERT_EQ(Scene.Objects(), 400);
  THogeRender Render;
  Render.AddClear(0);  // left over from an earlier frame
  Scene.Record(Render);
  Scene.Record(Render);
  // One clear plus 400 sprites gives 401. Had the log kept the stray clear and the first frame, it
  // would hold 1 + 2 * 401 = 803.
  ASSERT_EQ(Render.Log().Count(), 1 + Scene.Objects());
  EXPECT_EQ(Render.Log().Items()[0].Kind, HogeCommandFill);
  const uint32_t Color = Render.Log().Items()[0].Color;  // a copy: the packed field may be misaligned
  EXPECT_EQ(Color, OpaqueBlack);
}

TEST(Scene, ScenesSeededAlikeRecordTheSameFrames) {
  TSceneSprites Sprites;
  RandSeed(20240607);
  TScene A(Sprites.Images(), 3, MixedPattern);
  // Building A used up part of the shared random sequence, so the seed is set again to give B the
  // same starting objects. Both scenes also use one set of sprites, as the pointer comparison
  // requires.
  RandSeed(20240607);
  TScene B(Sprites.Images(), 3, MixedPattern);
  THogeRender RA, RB;
  // The scenes take turns recording, so a draw from the shared generator while recording would
  // give them different numbers and make the frames drift apart.
  for (int Frame = 0; Frame < 50; ++Frame) {
    A.Record(RA);
    B.Record(RB);
    ASSERT_TRUE(SameCommands(RA.Log(), RB.Log())) << "frame " << Frame;
  }
}

// Levels outside the range are pulled to the nearest limit: -1 gives no objects, and MaxLevel + 5
// gives as many as MaxLevel. A pattern from 0 to SceneImageCount - 1 gives that one image to every
// object.
TEST(Scene, LevelIsClampedAndPatternChoosesTheImage) {
  TSceneSprites Sprites;
  EXPECT_EQ(TScene(Sprites.Images(), -1, 0).Objects(), 0);
  EXPECT_EQ(TScene(Sprites.Images(), MaxLevel + 5, 0).Objects(), MaxLevel * ObjectsPerLevel);
  EXPECT_EQ(TScene().Objects(), 0);
  for (int32_t Pattern = 0; Pattern < SceneImageCount; ++Pattern) {
    const TScene Scene(Sprites.Images(), 1, Pattern);
    for (int32_t i = 0; i < Scene.Objects(); ++i)
      ASSERT_EQ(Scene.Object(i).Bitmap(), Sprites.Image(Pattern)) << "pattern " << Pattern;
  }
}

TEST(SceneSprites, AFolderWithoutImagesKeepsTheFallbacksAndSaysSo) {
  TSceneSprites Sprites;
  std::vector<std::string> Warnings;
  Sprites.LoadFolder(COREBOUNCE_TESTDATA "/no-such-folder", Warnings);
  // One warning is expected for each image that could not be loaded, and the fallbacks stay
  // usable.
  EXPECT_EQ(Warnings.size(), size_t(SceneImageCount));
  for (int32_t i = 0; i < SceneImageCount; ++i) {
    EXPECT_EQ(Sprites.Image(i)->Width(), 16);
    EXPECT_EQ(Sprites.Source(i), "16 x 16 fallback");
  }
  // Loading the samples afterwards replaces the fallbacks in the same object, and both the size
  // and the source text must follow.
  Sprites.LoadSamples();
  EXPECT_EQ(Sprites.Image(0)->Width(), 64);
  EXPECT_EQ(Sprites.Source(0), "built-in sample 0");
}

}  // namespace
