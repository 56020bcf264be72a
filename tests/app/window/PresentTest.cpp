#include "tests/app/window/WindowTestApp.h"

#include "app/uNaturalSize.h"
#include "app/uPresent.h"
#include "scene/uSampleSprites.h"
#include "render/uRender.h"

#include <QPainter>

namespace {

// What a frame of the form leaves in the target, checked where it is put on
// surfaces that keep the fourth byte as alpha (Wayland's shared memory, any
// ARGB32_Premultiplied backing store) as well as on plain RGB32 ones.
void ExpectPresentedOpaque(const THogeBitmap& Target, QImage::Format Format) {
  QImage Surface(Target.Width(), Target.Height(), Format);
  Surface.fill(Qt::transparent);
  {
    QPainter Painter(&Surface);
    PresentFrame(Painter, Target, Surface.size());
  }
  for (int32_t Y = 0; Y < Target.Height(); ++Y)
    for (int32_t X = 0; X < Target.Width(); ++X) {
      const QRgb Shown = Surface.pixel(X, Y);
      ASSERT_EQ(qAlpha(Shown), 255) << X << "," << Y;
      ASSERT_EQ(Shown & 0x00FFFFFFu, Target.Rows()[Y][X] & 0x00FFFFFFu) << X << "," << Y;
    }
}

TEST_F(WindowTest, FramesAreOpaqueOnEveryBackingStore) {
  TMainWindow& F = MakeForm();
  // Before the first frame the window shows opaque black too.
  ExpectPresentedOpaque(F.Render()->Target(), QImage::Format_ARGB32_Premultiplied);
  F.SetSettings({.FLevel = 10, .FPattern = MixedPattern});
  F.Rebuild();
  ASSERT_TRUE(DrawFrames(1));
  // The sprites come from files, whose fourth bytes are 0.
  for (int32_t i = 0; i < 5; ++i)
    ASSERT_EQ(F.Bitmap(i)->Rows()[32][32] >> 24, 0u);
  for (QImage::Format Format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                                QImage::Format_RGB32})
    ExpectPresentedOpaque(F.Render()->Target(), Format);
}

// The scene's fill carries the opaque byte; sprites with 0 there, added with
// saturation, cannot take it away, while the renderer keeps its own rule that
// a fill of 0 leaves 0.
TEST(Present, OpaqueFillSurvivesSpritesWhoseFourthByteIsZero) {
  THogeBitmap Sprite;
  ASSERT_TRUE(LoadSampleSprite(4, Sprite));
  THogeRender Render;
  ASSERT_TRUE(Render.SetSize(96, 80));
  for (uint32_t Fill : {0u, OpaqueBlack}) {
    Render.Clear();
    Render.AddClear(Fill);
    for (int32_t i = 0; i < 40; ++i)
      Render.AddSprite(i * 7 - 40, i * 5 - 30, &Sprite);
    Render.Render(nullptr);
    const THogeBitmap& Target = Render.Target();
    for (int32_t Y = 0; Y < Target.Height(); ++Y)
      for (int32_t X = 0; X < Target.Width(); ++X)
        ASSERT_EQ(Target.Rows()[Y][X] >> 24, Fill >> 24) << X << "," << Y;
    if (Fill == OpaqueBlack)
      ExpectPresentedOpaque(Target, QImage::Format_ARGB32_Premultiplied);
  }
}

// At any screen scale the 800 x 600 picture fills the 800 x 600 logical area;
// at 1.0 pixel for pixel.
TEST(Present, FillsTheLogicalAreaAtAnyScale) {
  THogeBitmap Target;
  ASSERT_TRUE(Target.SetSize(800, 600));
  Target.FillRows(OpaqueBlack | 0x0000FFu, 0, 600);           // blue
  Target.FillRows(OpaqueBlack | 0xFF0000u, 599, 600);         // red bottom row
  for (double Scale : {1.0, 1.25, 2.0}) {
    const QSize Device(int(800 * Scale), int(600 * Scale));
    QImage Surface(Device, QImage::Format_ARGB32_Premultiplied);
    Surface.setDevicePixelRatio(Scale);
    Surface.fill(Qt::transparent);
    {
      QPainter Painter(&Surface);
      PresentFrame(Painter, Target, QSize(800, 600));
    }
    EXPECT_EQ(Surface.pixel(0, 0), qRgb(0, 0, 255)) << Scale;
    EXPECT_EQ(Surface.pixel(Device.width() - 1, 0), qRgb(0, 0, 255)) << Scale;
    EXPECT_EQ(Surface.pixel(Device.width() - 1, Device.height() - 1), qRgb(255, 0, 0)) << Scale;
    EXPECT_EQ(Surface.pixel(0, Device.height() - 1), qRgb(255, 0, 0)) << Scale;
    if (Scale == 1.0) {
      EXPECT_EQ(Surface.pixel(5, 598), qRgb(0, 0, 255));
    }
  }
}

// A larger area (a maximised window) shows the picture 1:1 in its middle and
// opaque black around it, also on a surface that starts transparent, and at
// a screen scale the same in logical pixels.
TEST(Present, LargerAreaShowsThePictureCentredOnBlack) {
  THogeBitmap Target;
  ASSERT_TRUE(Target.SetSize(800, 600));
  Target.FillRows(OpaqueBlack | 0x0000FFu, 0, 600);  // blue
  Target.Rows()[0][0] = OpaqueBlack | 0x00FF00u;     // a green top-left pixel
  struct TCase {
    QSize Area;
    double Scale;
  };
  for (const TCase& Case : {TCase{{800, 600}, 1.0}, TCase{{1200, 901}, 1.0}, TCase{{801, 1000}, 1.0},
                            TCase{{1000, 700}, 2.0}}) {
    SCOPED_TRACE(testing::Message() << Case.Area.width() << " x " << Case.Area.height() << " at " << Case.Scale);
    QImage Surface(Case.Area * Case.Scale, QImage::Format_ARGB32_Premultiplied);
    Surface.setDevicePixelRatio(Case.Scale);
    Surface.fill(Qt::transparent);
    {
      QPainter Painter(&Surface);
      PresentFrame(Painter, Target, Case.Area);
    }
    const QPoint Origin = CentredOrigin(QSize(800, 600), Case.Area) * Case.Scale;
    const QRect Picture(Origin, QSize(800, 600) * Case.Scale);
    EXPECT_EQ(Surface.pixel(Origin), qRgb(0, 255, 0));
    EXPECT_EQ(Surface.pixel(Picture.bottomRight()), qRgb(0, 0, 255));
    for (int Y = 0; Y < Surface.height(); ++Y)
      for (int X = 0; X < Surface.width(); ++X)
        if (!Picture.contains(X, Y)) {
          ASSERT_EQ(Surface.pixel(X, Y), qRgb(0, 0, 0)) << X << "," << Y;
        }
  }
}

}  // namespace
