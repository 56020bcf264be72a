/*
 * Makes random sprites and command logs for the render tests, and gives them reference pictures to
 * compare with. RecordRandomScene fills a renderer's log from a sprite set, and the same log can
 * then be drawn as one band through RenderBand or painted pixel by pixel with arithmetic of its
 * own. FirstDifference compares the results and returns an empty string when they match. All
 * randomness comes from the caller's generator, so its seed and the order of calls decide the
 * scene.
 */
#include "RenderScene.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

int32_t Uniform(std::mt19937& Rng, int32_t Low, int32_t High) {
  return std::uniform_int_distribution<int32_t>(Low, High)(Rng);
}

// Adds the four bytes of a pixel separately and stops each at 255, so none carries into its
// neighbour: 0x00F01080 + 0x00201090 gives 0x00FF20FF.
uint32_t SaturatingAdd(uint32_t A, uint32_t B) {
  uint32_t Sum = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const uint32_t Byte = std::min<uint32_t>(255, ((A >> Shift) & 0xFF) + ((B >> Shift) & 0xFF));
    Sum |= Byte << Shift;
  }
  return Sum;
}

template <typename PixelAt>
std::string FindDifference(const THogeBitmap& Actual, int32_t W, int32_t H, PixelAt Expected) {
  // Sizes come first, because the loops index both pictures with W and H.
  if (Actual.Width() != W || Actual.Height() != H)
    return "size differs";
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Actual.Rows()[y][x] != Expected(x, y))
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return {};
}

}  // namespace

THogeRenderCommand Command(uint8_t Kind, int32_t X, int32_t Y, THogeBitmap* Bitmap, uint32_t Color) {
  THogeRenderCommand C;
  C.Kind = Kind;
  C.X = X;
  C.Y = Y;
  C.Bitmap = Bitmap;
  C.Color = Color;
  return C;
}

std::unique_ptr<THogeBitmap> MakeSprite(int32_t W, int32_t H, uint8_t MaxByte, std::mt19937& Rng) {
  auto Sprite = std::make_unique<THogeBitmap>();
  if (!Sprite->SetSize(W, H))
    return nullptr;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint32_t Pixel = 0;
      // About one pixel in eight stays zero and adds nothing; the others draw each byte from 0 to
      // MaxByte.
      if (Uniform(Rng, 0, 7) != 0)
        for (int Shift = 0; Shift < 32; Shift += 8)
          Pixel |= uint32_t(Uniform(Rng, 0, MaxByte)) << Shift;
      Sprite->Rows()[y][x] = Pixel;
    }
  return Sprite;
}

std::vector<std::unique_ptr<THogeBitmap>> MakeSpriteSet(std::mt19937& Rng) {
  static const TSpriteSize Sizes[] = {{1, 1},   {1, 127}, {127, 1}, {2, 2},    {3, 5},    {7, 9},
                                      {16, 16}, {31, 17}, {64, 64}, {63, 65},  {65, 63},  {100, 3},
                                      {128, 1}, {1, 128}, {127, 127}, {128, 128}};
  static const uint8_t MaxBytes[] = {3, 15, 40, 255};
  std::vector<std::unique_ptr<THogeBitmap>> Sprites;
  int Index = 0;
  // The brightness limits go round by position: the fifth sprite, 3 x 5, gets 3 again and the
  // last, 128 x 128, gets 255.
  for (const TSpriteSize& Size : Sizes)
    Sprites.push_back(MakeSprite(Size.W, Size.H, MaxBytes[Index++ % 4], Rng));
  return Sprites;
}

void RecordRandomScene(THogeRender& Render, const std::vector<std::unique_ptr<THogeBitmap>>& Sprites,
                       int32_t SpriteCount, std::mt19937& Rng) {
  const int32_t W = Render.Target().Width();
  const int32_t H = Render.Target().Height();
  Render.Clear();
  Render.AddClear(0x08102030u);

  // First rows of the bands for every band count up to MaxBands; the set drops rows that several
  // counts share.
  std::set<int32_t> Boundaries;
  for (int32_t N = 1; N <= THogeRender::MaxBands; ++N)
    for (int32_t i = 1; i < N; ++i)
      Boundaries.insert(THogeRender::BandStart(i, N, H));

  auto AnySprite = [&]() -> THogeBitmap* {
    return Sprites[size_t(Uniform(Rng, 0, int32_t(Sprites.size()) - 1))].get();
  };
  auto AddUnknown = [&] {
    THogeRenderCommand Command;
    // Kinds 0 and 1 are fill and sprite, so these must draw nothing; a real bitmap and full colour
    // make it show if one is drawn.
    Command.Kind = uint8_t(Uniform(Rng, 2, 255));
    Command.Bitmap = AnySprite();
    Command.Color = 0xFFFFFFFFu;
    Render.Log().Add(Command);
  };

  int32_t Recorded = 0;
  // Straddlers: a sprite across every boundary, its top one to a few rows above.
  for (const int32_t Boundary : Boundaries) {
    if (Recorded == SpriteCount)
      break;
    THogeBitmap* Sprite = AnySprite();
    // Leaves at least one sprite row on each side: for height 5 and boundary 100 the top lies in
    // 96 to 99. A one-row sprite sits on the boundary itself.
    const int32_t Above = Sprite->Height() < 2 ? 0 : Uniform(Rng, 1, Sprite->Height() - 1);
    Render.AddSprite(Uniform(Rng, -8, W - 8), Boundary - Above, Sprite);
    ++Recorded;
  }
  for (int32_t k = 0; Recorded < SpriteCount; ++k, ++Recorded) {
    // This round records two commands but counts as one towards SpriteCount, so the log grows
    // longer than SpriteCount.
    if (k % 250 == 0) {
      Render.AddSprite(Uniform(Rng, 0, W), Uniform(Rng, 0, H), nullptr);
      AddUnknown();
      continue;
    }
    THogeBitmap* Sprite = AnySprite();
    // The ranges reach four pixels past each edge, so some sprites lie wholly outside the target.
    Render.AddSprite(Uniform(Rng, -Sprite->Width() - 4, W + 4), Uniform(Rng, -Sprite->Height() - 4, H + 4),
                     Sprite);
  }
}

void RenderUnbanded(const THogeRenderLog& Log, THogeBitmap& Target) {
  THogeRenderBand Band{&Log, 0, Target.Height(), &Target};
  RenderBand(&Band);
}

std::vector<uint32_t> PaintNaively(const THogeRenderLog& Log, int32_t W, int32_t H) {
  // Starts from a non-zero pattern, so pixels that no fill covers do not pass for black.
  std::vector<uint32_t> Picture(size_t(W) * size_t(H), 0xDEADBEEFu);
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand Command = Log.Items()[i];
    if (Command.Kind == 0) {
      const uint32_t Color = Command.Color;  // by value: the field is unaligned
      std::fill(Picture.begin(), Picture.end(), Color);
    } else if (Command.Kind == 1 && Command.Bitmap != nullptr) {
      const THogeBitmap& Sprite = *Command.Bitmap;
      for (int32_t sy = 0; sy < Sprite.Height(); ++sy)
        for (int32_t sx = 0; sx < Sprite.Width(); ++sx) {
          // 64-bit sums keep positions near the integer limits from overflowing: X = 2147483647
          // with sx = 1 gives 2147483648, which is clipped as beyond W.
          const int64_t x = int64_t(Command.X) + sx;
          const int64_t y = int64_t(Command.Y) + sy;
          if (x < 0 || y < 0 || x >= W || y >= H)
            continue;
          uint32_t& Pixel = Picture[size_t(y) * size_t(W) + size_t(x)];
          Pixel = SaturatingAdd(Pixel, Sprite.Rows()[sy][sx]);
        }
    }
  }
  return Picture;
}

std::string FirstDifference(const THogeBitmap& Actual, const THogeBitmap& Expected) {
  return FindDifference(Actual, Expected.Width(), Expected.Height(),
                        [&](int32_t x, int32_t y) { return Expected.Rows()[y][x]; });
}

std::string FirstDifference(const THogeBitmap& Actual, const std::vector<uint32_t>& Expected) {
  const int32_t W = Actual.Width();
  const int32_t H = Actual.Height();
  // Expected holds its rows one after another at Actual's width; only the total number of pixels
  // is compared here.
  if (Expected.size() != size_t(W) * size_t(H))
    return "size differs";
  return FindDifference(Actual, W, H, [&](int32_t x, int32_t y) { return Expected[size_t(y) * size_t(W) + size_t(x)]; });
}
