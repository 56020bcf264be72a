/*
 * Pins down the moving scene object: how one step bounces off the edges of an 800 by 600 field,
 * how construction draws its random start, and what drawing adds to a render log. The edge cases
 * sit in one table that runs once along each axis, while the other axis makes a plain step from
 * 300 to 301 or from 400 to 401. Random starts come from a generator shared by the whole program,
 * so a test that relies on them seeds it before constructing the object. Drawing is checked
 * through the recorded command, and once by rendering the pixels.
 */
#include "scene/uHogeObject.h"
#include "scene/uRandom.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A bounce undoes nothing and loses no step: the step is negated first and then applied from the
// old position. From 3 with step -8 the target -5 is outside, so the object goes to 3 + 8 = 11.
// Both 0 and the far edge count as inside, so 793 + 7 = 800 keeps its step.
struct TMoveCase {
  const char* Name;
  int32_t Position, Step;          // along the axis under test
  int32_t EndPosition, EndStep;
};

// Each case runs on the horizontal axis (field 800) and on the vertical one
// (field 600, positions shifted by -200 so the same edges are met).
const TMoveCase MoveCases[] = {
    {"left edge reverses", 3, -8, 11, 8},
    {"right edge reverses", 795, 7, 788, -7},
    {"reaching the right edge keeps the step", 793, 7, 800, 7},
    {"leaving zero exactly reverses", 0, -1, 1, 1},
    {"landing on zero keeps the step", 5, -5, 0, -5},
    {"middle moves plainly", 400, -3, 397, -3},
};

class MoveTest : public testing::TestWithParam<TMoveCase> {};

TEST_P(MoveTest, Horizontal) {
  const TMoveCase& Case = GetParam();
  THogeObject Object(nullptr);
  Object.Place(Case.Position, 300, Case.Step, 1);
  Object.Move();
  EXPECT_EQ(Object.X(), Case.EndPosition);
  EXPECT_EQ(Object.DX(), Case.EndStep);
  EXPECT_EQ(Object.Y(), 301);
  EXPECT_EQ(Object.DY(), 1);
}

TEST_P(MoveTest, Vertical) {
  const TMoveCase& Case = GetParam();
  // The far edge is 600: shift cases near 800 down by 200.
  const int32_t Shift = Case.Position > 600 ? -200 : 0;
  THogeObject Object(nullptr);
  Object.Place(400, Case.Position + Shift, 1, Case.Step);
  Object.Move();
  EXPECT_EQ(Object.Y(), Case.EndPosition + Shift);
  EXPECT_EQ(Object.DY(), Case.EndStep);
  EXPECT_EQ(Object.X(), 401);
  EXPECT_EQ(Object.DX(), 1);
}

INSTANTIATE_TEST_SUITE_P(Edges, MoveTest, testing::ValuesIn(MoveCases),
                         [](const testing::TestParamInfo<TMoveCase>& Info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so "left edge reverses" becomes "left_edge_reverses".
                           // The names must also stay distinct after this replacement.
                           std::string Name = Info.param.Name;
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C)))
                               C = '_';
                           return Name;
                         });

TEST(HogeObject, ManyMovesKeepTheCentreInsideTheField) {
  RandSeed(99);
  THogeObject Object(nullptr);
  for (int i = 0; i < 20000; ++i) {
    Object.Move();
    ASSERT_GE(Object.X(), 0);
    ASSERT_LE(Object.X(), 800);
    ASSERT_GE(Object.Y(), 0);
    ASSERT_LE(Object.Y(), 600);
    ASSERT_NE(Object.DX(), 0);
    ASSERT_NE(Object.DY(), 0);
  }
}

TEST(HogeObject, ResetDrawsAPositionInTheFieldAndNonZeroSteps) {
  RandSeed(3);
  THogeBitmap Bitmap;
  for (int i = 0; i < 2000; ++i) {
    // Construction does the drawing, so each pass needs a new object to get a new sample. The
    // position limits are exclusive here, although a later move may land exactly on 800 or 600.
    THogeObject Object(&Bitmap);
    EXPECT_EQ(Object.Bitmap(), &Bitmap);
    ASSERT_GE(Object.X(), 0);
    ASSERT_LT(Object.X(), 800);
    ASSERT_GE(Object.Y(), 0);
    ASSERT_LT(Object.Y(), 600);
    ASSERT_GE(Object.DX(), -8);
    ASSERT_LE(Object.DX(), 7);
    ASSERT_NE(Object.DX(), 0);
    ASSERT_NE(Object.DY(), 0);
  }
}

TEST(HogeObject, ResetDrawsXYThenStepsInThatOrder) {
  RandSeed(11);
  // The declarators are evaluated left to right, so X is drawn before Y and both before the steps.
  // Seeding again with 11 replays the same four values to the constructor; a swapped or extra draw
  // there would change the scene that a seed gives.
  const int32_t X = Random(800), Y = Random(600);
  const int32_t DX = RandomStep(), DY = RandomStep();
  RandSeed(11);
  THogeObject Object(nullptr);
  EXPECT_EQ(Object.X(), X);
  EXPECT_EQ(Object.Y(), Y);
  EXPECT_EQ(Object.DX(), DX);
  EXPECT_EQ(Object.DY(), DY);
}

// The expected corner is the position minus half the size in whole numbers: a 3 x 5 image at (10,
// 20) starts at (10 - 1, 20 - 2) = (9, 18).
struct TDrawCase {
  int32_t Width, Height, X, Y, SpriteX, SpriteY;
};

TEST(HogeObject, DrawRecordsOneSpriteCentredOnThePosition) {
  const TDrawCase Cases[] = {
      {64, 64, 0, 0, -32, -32},
      {64, 64, 800, 600, 768, 568},
      {1, 1, 10, 20, 10, 20},
      {3, 5, 10, 20, 9, 18},  // div truncates
      {16, 16, 400, 300, 392, 292},
  };
  for (const TDrawCase& Case : Cases) {
    THogeBitmap Bitmap;
    ASSERT_TRUE(Bitmap.SetSize(Case.Width, Case.Height));
    THogeObject Object(&Bitmap);
    Object.Place(Case.X, Case.Y, 1, 1);
    THogeRender Render;
    Render.Clear();
    Object.Draw(Render);
    ASSERT_EQ(Render.Log().Count(), 1);
    // A copy of each packed field: gtest binds references, which packed
    // fields cannot give.
    const THogeRenderCommand& Command = Render.Log().Items()[0];
    const uint8_t Kind = Command.Kind;
    const int32_t SpriteX = Command.X, SpriteY = Command.Y;
    const THogeBitmap* Image = Command.Bitmap;
    EXPECT_EQ(Kind, HogeCommandSprite);
    EXPECT_EQ(SpriteX, Case.SpriteX) << Case.Width << "x" << Case.Height;
    EXPECT_EQ(SpriteY, Case.SpriteY) << Case.Width << "x" << Case.Height;
    EXPECT_EQ(Image, &Bitmap);
    // Drawing does not move the object.
    EXPECT_EQ(Object.X(), Case.X);
    EXPECT_EQ(Object.Y(), Case.Y);
  }
}

TEST(HogeObject, DrawWithoutImageRecordsACommandThatDrawsNothing) {
  THogeObject Object(nullptr);
  THogeRender Render;
  ASSERT_TRUE(Render.SetSize(32, 32));
  Render.Clear();
  Render.AddClear(0);
  // The middle of the 32 x 32 target, so anything drawn for the missing image would land on
  // visible pixels. The clear is command 0 and the sprite command 1.
  Object.Place(16, 16, 1, 1);
  Object.Draw(Render);
  ASSERT_EQ(Render.Log().Count(), 2);
  const THogeBitmap* Image = Render.Log().Items()[1].Bitmap;
  EXPECT_EQ(Image, nullptr);
  Render.Render(nullptr);
  for (int32_t Row = 0; Row < 32; ++Row)
    for (int32_t Col = 0; Col < 32; ++Col)
      ASSERT_EQ(Render.Target().Rows()[Row][Col], 0u);
}

}  // namespace
