// The surface: sizes and their limits, the row table, FillRows clipping and
// DrawAdd clipping, including positions near the 32-bit limits.
#include "render/uBitmap.h"
#include "render/uKernels.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <climits>
#include <vector>

namespace {

// Flattens the rows top first, so pixel (c, r) is element r * Width() + c, the order
// DrawAddTest::Model also indexes by. It copies all 32 bits of a pixel, which QImage::pixel()
// would not give: that reports the top byte of an RGB32 pixel as 0xFF.
std::vector<uint32_t> Pixels(const THogeBitmap& B) {
  std::vector<uint32_t> All;
  for (int32_t r = 0; r < B.Height(); ++r)
    All.insert(All.end(), B.Rows()[r], B.Rows()[r] + B.Width());
  return All;
}

// Each pixel gets a value of its own as long as the width is at most 256; beyond that, column 256
// of row 0 would equal column 0 of row 1.
void Paint(THogeBitmap& B, uint32_t Seed) {
  for (int32_t r = 0; r < B.Height(); ++r)
    for (int32_t c = 0; c < B.Width(); ++c)
      B.Rows()[r][c] = Seed + uint32_t(r) * 0x100u + uint32_t(c);
}

// Compares addresses, not pixels. constScanLine matters here: the non-const scanLine detaches a
// shared QImage, so the check itself could move the pixels it looks at.
void ExpectRowsInsideBitmap(const THogeBitmap& B) {
  ASSERT_EQ(B.Bitmap().width(), B.Width());
  ASSERT_EQ(B.Bitmap().height(), B.Height());
  ASSERT_EQ(B.Bitmap().format(), QImage::Format_RGB32);
  for (int32_t r = 0; r < B.Height(); ++r)
    ASSERT_EQ(reinterpret_cast<const uint32_t*>(B.Bitmap().constScanLine(r)), B.Rows()[r]) << "row " << r;
}

TEST(Surface, StartsAs16By16WithARowTable) {
  THogeBitmap B;
  EXPECT_EQ(B.Width(), 16);
  EXPECT_EQ(B.Height(), 16);
  ExpectRowsInsideBitmap(B);
  EXPECT_EQ(Pixels(B), std::vector<uint32_t>(256, 0u));
}

TEST(Surface, SetSizeBuildsContiguousRowsTopFirst) {
  THogeBitmap B;
  ASSERT_TRUE(B.SetSize(800, 600));
  EXPECT_EQ(B.Width(), 800);
  EXPECT_EQ(B.Height(), 600);
  ExpectRowsInsideBitmap(B);
  B.Rows()[0][0] = 0x00FF0000u;
  EXPECT_EQ(B.Bitmap().pixel(0, 0), 0xFFFF0000u);  // row 0 is the top row
}

TEST(Surface, SetSizeRefusesBadSizesAndKeepsTheSurface) {
  struct TCase { int32_t W, H; };
  // MaxSide by MaxSide is refused although MaxSide by 1 is accepted below, so the size as a whole
  // has a limit besides the one on each side.
  const TCase Bad[] = {{-1, 10}, {10, -1}, {0, 10}, {10, 0}, {INT32_MIN, INT32_MIN},
                       {THogeBitmap::MaxSide + 1, 1}, {1, THogeBitmap::MaxSide + 1},
                       {THogeBitmap::MaxSide, THogeBitmap::MaxSide}, {INT32_MAX, INT32_MAX}};
  THogeBitmap B;
  ASSERT_TRUE(B.SetSize(30, 20));
  Paint(B, 7);
  const auto Before = Pixels(B);
  // Kept to show that a refusal does not even reallocate: new memory holding the same pixels would
  // pass the comparison with Before but not this one.
  uint32_t* const FirstRow = B.Rows()[0];
  for (const TCase& C : Bad) {
    EXPECT_FALSE(B.SetSize(C.W, C.H)) << C.W << " x " << C.H;
    EXPECT_EQ(B.Width(), 30);
    EXPECT_EQ(B.Height(), 20);
    EXPECT_EQ(B.Rows()[0], FirstRow);
    ExpectRowsInsideBitmap(B);
    EXPECT_EQ(Pixels(B), Before);
  }
  EXPECT_TRUE(B.SetSize(THogeBitmap::MaxSide, 1));
  EXPECT_TRUE(B.SetSize(1, 1));
}

// Presenting must not make the image shared, or a later write through the
// row table would land in memory the presented image no longer uses.
TEST(Surface, DrawingAfterPresentingWritesIntoThePresentedImage) {
  THogeBitmap Target, Sprite;
  ASSERT_TRUE(Target.SetSize(40, 30));
  ASSERT_TRUE(Sprite.SetSize(4, 4));
  Sprite.FillRows(0x00102030u, 0, 4);

  // QImage leaves these pixels uninitialised; the first drawImage covers all 40 x 30 of them
  // before any is read.
  QImage Window(40, 30, QImage::Format_RGB32);
  {
    QPainter Painter(&Window);
    Painter.drawImage(0, 0, Target.Bitmap());
  }
  // Copying a QImage shares its pixels until one side is modified. From here on a detaching access
  // to the target's image would give it new memory and leave the row table pointing at the old.
  const QImage Snapshot = Target.Bitmap();  // what a caching presenter might keep
  Target.DrawAdd(5, 6, &Sprite, 0, 30);
  ExpectRowsInsideBitmap(Target);
  EXPECT_EQ(Target.Bitmap().pixel(5, 6), 0xFF102030u);
  {
    QPainter Painter(&Window);
    Painter.drawImage(0, 0, Target.Bitmap());
  }
  EXPECT_EQ(Window.pixel(5, 6), 0xFF102030u);
  // One column left of the sprite, so it shows the target's untouched black.
  EXPECT_EQ(Window.pixel(4, 6), 0xFF000000u);
}

TEST(FillRows, ClipsToTheSurface) {
  // Rows are half open, First up to but not including End. ExpectFirst and ExpectEnd give the
  // range after clipping to 0 .. 600; equal values mean that no row is written. For INT32_MIN to
  // INT32_MAX the difference End - First no longer fits 32 bits.
  struct TCase { int32_t First, End, ExpectFirst, ExpectEnd; };
  const TCase Cases[] = {
      {-5, 10000, 0, 600}, {600, 700, 0, 0}, {10, 10, 0, 0}, {20, 10, 0, 0},  {0, 1, 0, 1},
      {599, 600, 599, 600}, {-10, 0, 0, 0}, {INT32_MIN, INT32_MAX, 0, 600}, {INT32_MAX, INT32_MIN, 0, 0},
  };
  for (const TCase& C : Cases) {
    // A new surface for each case, so that rows outside the range are known to be 0.
    THogeBitmap B;
    ASSERT_TRUE(B.SetSize(800, 600));
    B.FillRows(0xDEADBEEFu, C.First, C.End);
    for (int32_t r = 0; r < 600; ++r) {
      const uint32_t Want = r >= C.ExpectFirst && r < C.ExpectEnd ? 0xDEADBEEFu : 0u;
      ASSERT_TRUE(std::all_of(B.Rows()[r], B.Rows()[r] + 800, [&](uint32_t p) { return p == Want; }))
          << "FillRows(" << C.First << ", " << C.End << ") row " << r;
    }
  }
}

TEST(FillRow, WritesFromStartAndNothingForNonPositiveCounts) {
  std::vector<uint32_t> Row(12, 1u);
  // Start 3 and count 4 write elements 3 to 6. The next two calls aim a 5 at element 0, where it
  // would show at once.
  THogeBitmap::FillRow(Row.data(), 3, 9u, 4);
  THogeBitmap::FillRow(Row.data(), 0, 5u, 0);
  THogeBitmap::FillRow(Row.data(), 0, 5u, -3);
  EXPECT_EQ(Row, (std::vector<uint32_t>{1, 1, 1, 9, 9, 9, 9, 1, 1, 1, 1, 1}));
}

TEST(AddRow, SaturatesEachByteIncludingTheFourth) {
  uint32_t Dest[3] = {0xC8C8C8C8u, 0xC8C8C8C8u, 0x01020304u};
  const uint32_t Source[3] = {0x64646464u, 0x00000000u, 0xFF00FF00u};
  THogeBitmap::AddRow(Dest, 0, 0, Source, 3);
  EXPECT_EQ(Dest[0], 0xFFFFFFFFu);  // 200 + 100
  EXPECT_EQ(Dest[1], 0xC8C8C8C8u);  // 200 + 0
  // Byte by byte from the top: 01 + FF is held at FF, 02 + 00 = 02, 03 + FF is held at FF, 04 + 00
  // = 04. No byte carries into its neighbour.
  EXPECT_EQ(Dest[2], 0xFF02FF04u);
  THogeBitmap::AddRow(Dest, 0, 0, Source, 0);
  THogeBitmap::AddRow(Dest, 0, 0, Source, -1);
  EXPECT_EQ(Dest[2], 0xFF02FF04u);
}

// DrawAdd against a per-pixel model: destination pixel (c, r) receives source
// pixel (c - X, r - Y) exactly when both lie inside their surfaces and r is
// inside the band. The source's pixels are distinct, so any misplaced
// column or row shows.
class DrawAddTest : public ::testing::Test {
protected:
  static constexpr int32_t W = 40, H = 30, SW = 7, SH = 5;
  // Also called by hand between cases, so it has to restore everything a draw may change; Paint
  // overwrites each target pixel.
  void SetUp() override {
    ASSERT_TRUE(Target.SetSize(W, H));
    ASSERT_TRUE(Sprite.SetSize(SW, SH));
    // The largest target pixel is 0x01001D27 and the largest sprite pixel 0x00010407. Their bytes
    // add up to far less than 0xFF, so the plain 32-bit addition in Model equals a saturating one.
    // No sprite pixel is 0, so each pixel drawn also changes.
    Paint(Target, 0x01000000u);
    Paint(Sprite, 0x00010001u);
    Original = Pixels(Target);
  }
  std::vector<uint32_t> Model(int32_t X, int32_t Y, int32_t ClipTop, int32_t ClipBottom) const {
    std::vector<uint32_t> Want = Original;
    for (int64_t r = 0; r < H; ++r)
      for (int64_t c = 0; c < W; ++c) {
        // Taken in 64 bits because c - X leaves the 32-bit range for extreme positions: 39 -
        // INT32_MIN is 2147483687.
        const int64_t sx = c - int64_t(X), sy = r - int64_t(Y);
        if (sx < 0 || sx >= SW || sy < 0 || sy >= SH || r < ClipTop || r >= ClipBottom)
          continue;
        uint32_t& p = Want[size_t(r * W + c)];
        p += Sprite.Rows()[sy][sx];  // no byte of these values carries
      }
    return Want;
  }
  THogeBitmap Target, Sprite;
  std::vector<uint32_t> Original;
};

TEST_F(DrawAddTest, DrawsExactlyTheVisiblePart) {
  struct TCase { int32_t X, Y, ClipTop, ClipBottom; const char* What; };
  // At X = INT32_MAX - 5 the right edge X + 7 is past INT32_MAX, and at INT32_MIN the negated
  // position does not fit 32 bits, so clipping done in 32-bit arithmetic would go wrong there. In
  // "cut by the band" rows 7 and 8 remain, which are sprite rows 2 and 3.
  const TCase Cases[] = {
      {3, 4, 0, H, "inside"},
      {-3, -2, 0, H, "over the top-left corner"},
      {W - 4, H - 2, 0, H, "over the bottom-right corner"},
      {W - 1, H - 1, 0, H, "one pixel in the corner"},
      {-SW, 5, 0, H, "wholly left of column 0"},
      {-SW + 1, 5, 0, H, "one column visible at the left"},
      {W, 5, 0, H, "wholly right"},
      {5, -SH, 0, H, "wholly above"},
      {5, H, 0, H, "wholly below"},
      {5, 5, 7, 9, "cut by the band"},
      {5, 5, 7, 7, "empty band"},
      {5, 5, 9, 7, "inverted band"},
      {5, 5, -100, 1000, "band beyond the surface"},
      {5, 5, INT32_MIN, INT32_MAX, "band at the limits"},
      {INT32_MAX - 5, 5, 0, H, "near INT32_MAX in x"},
      {5, INT32_MAX - 5, 0, H, "near INT32_MAX in y"},
      {INT32_MAX, INT32_MAX, 0, H, "at INT32_MAX"},
      {INT32_MIN, 5, 0, H, "at INT32_MIN in x"},
      {5, INT32_MIN, 0, H, "at INT32_MIN in y"},
      {INT32_MIN + 3, INT32_MIN + 3, INT32_MIN, INT32_MAX, "near INT32_MIN"},
  };
  for (const TCase& C : Cases) {
    // DrawAdd adds to what is there, so without a fresh start each case would build on the one
    // before, while Model starts from Original.
    SetUp();
    Target.DrawAdd(C.X, C.Y, &Sprite, C.ClipTop, C.ClipBottom);
    ASSERT_EQ(Pixels(Target), Model(C.X, C.Y, C.ClipTop, C.ClipBottom)) << C.What;
  }
}

TEST_F(DrawAddTest, OnePixelCornerDrawTouchesOnePixel) {
  Target.DrawAdd(W - 1, H - 1, &Sprite, 0, H);
  const auto After = Pixels(Target);
  int Changed = 0;
  for (size_t i = 0; i < After.size(); ++i)
    Changed += After[i] != Original[i];
  EXPECT_EQ(Changed, 1);
  // The last pixel is column 39 of row 29: 0x01001D27 + 0x00010001 = 0x01011D28.
  EXPECT_EQ(Target.Rows()[H - 1][W - 1], Original.back() + Sprite.Rows()[0][0]);
}

TEST_F(DrawAddTest, NullSourceDrawsNothing) {
  Target.DrawAdd(0, 0, nullptr, 0, H);
  EXPECT_EQ(Pixels(Target), Original);
}

TEST(DrawAdd, SpriteOverTheBottomLeftOfABand) {
  THogeBitmap Target, Sprite;
  ASSERT_TRUE(Target.SetSize(800, 600));
  ASSERT_TRUE(Sprite.SetSize(64, 64));
  Paint(Sprite, 0x00000001u);
  Target.DrawAdd(-10, 590, &Sprite, 500, 600);
  for (int32_t r = 0; r < 600; ++r)
    for (int32_t c = 0; c < 800; ++c) {
      // The sprite spans columns -10 to 53 and rows 590 to 653. Columns 0 to 53 and rows 590 to
      // 599 are left, taken from sprite column c + 10 and row r - 590. The target was 0, so the
      // sum is the sprite pixel itself.
      const bool Touched = r >= 590 && c <= 53;
      const uint32_t Want = Touched ? Sprite.Rows()[r - 590][c + 10] : 0u;
      ASSERT_EQ(Target.Rows()[r][c], Want) << "row " << r << " column " << c;
    }
}

TEST(DrawAdd, EveryKernelVersionDrawsTheSamePicture) {
  THogeBitmap Sprite;
  ASSERT_TRUE(Sprite.SetSize(37, 23));
  // With the target at 0x40 per byte, a first draw gives at least 0xC0 and a second one on the
  // same pixel saturates, so the overlapping draws below cover both results.
  Paint(Sprite, 0x80808080u);
  std::vector<uint32_t> Reference;
  for (TKernelKind Kind : KernelVersions) {
    if (!SelectKernel(Kind))
      continue;
    THogeBitmap Target;
    ASSERT_TRUE(Target.SetSize(100, 80));
    Target.FillRows(0x40404040u, 0, 80);
    // The positions run from (-30, -20) to (243, 175), which varies the start column and the
    // visible width and ends beyond the surface.
    for (int32_t i = 0; i < 40; ++i)
      Target.DrawAdd(i * 7 - 30, i * 5 - 20, &Sprite, 10, 70);
    // The first version that can be selected supplies the picture the later ones are held to.
    if (Reference.empty())
      Reference = Pixels(Target);
    else
      EXPECT_EQ(Pixels(Target), Reference) << KernelName(Kind);
  }
  // The selected kernel is not tied to a bitmap and outlasts this test, so the choice is handed
  // back for the tests that follow.
  SelectKernel(TKernelKind::Auto);
}

}  // namespace
