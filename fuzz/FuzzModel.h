#pragma once
// The plain per-pixel model the drawing fuzzers compare against, and the
// input helpers they share.
#include "render/uBitmap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

[[noreturn]] inline void FuzzFail(const char* Target, const char* What) {
  std::fprintf(stderr, "%s: %s\n", Target, What);
  std::abort();
}

inline uint32_t ModelAddSaturated(uint32_t A, uint32_t B) {
  uint32_t Sum = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const uint32_t Byte = ((A >> Shift) & 0xFFu) + ((B >> Shift) & 0xFFu);
    Sum |= (Byte > 0xFFu ? 0xFFu : Byte) << Shift;
  }
  return Sum;
}

// What a target should hold, pixel by pixel.
struct TModel {
  int32_t W = 16, H = 16;
  std::vector<uint32_t> P = std::vector<uint32_t>(256, 0);

  uint32_t& At(int64_t x, int64_t y) { return P[size_t(y * W + x)]; }
  void Resize(int32_t NewW, int32_t NewH) {
    W = NewW;
    H = NewH;
    P.assign(size_t(W) * size_t(H), 0);
  }
  // Rows First .. End-1, as far as the target has them.
  void Fill(uint32_t Color, int64_t First, int64_t End) {
    for (int64_t y = std::max<int64_t>(First, 0); y < std::min<int64_t>(End, H); ++y)
      for (int64_t x = 0; x < W; ++x)
        At(x, y) = Color;
  }
  // Source added with its top-left pixel at (X, Y), in rows ClipTop .. ClipBottom-1.
  void Add(int64_t X, int64_t Y, const THogeBitmap& Source, int64_t ClipTop, int64_t ClipBottom) {
    const int64_t SW = Source.Width(), SH = Source.Height();
    for (int64_t y = 0; y < H; ++y) {
      const int64_t SY = y - Y;
      if (y < ClipTop || y >= ClipBottom || SY < 0 || SY >= SH)
        continue;
      for (int64_t x = std::max<int64_t>(0, X); x < std::min<int64_t>(W, X + SW); ++x)
        At(x, y) = ModelAddSaturated(At(x, y), Source.Rows()[SY][x - X]);
    }
  }
};

// Fails unless Target holds exactly what Model says.
inline void CompareWithModel(const char* Fuzzer, const THogeBitmap& Target, TModel& Model) {
  if (Target.Width() != Model.W || Target.Height() != Model.H)
    FuzzFail(Fuzzer, "target size differs from the model");
  for (int32_t y = 0; y < Model.H; ++y) {
    const uint32_t* Row = Target.Rows()[y];
    if (Row != reinterpret_cast<const uint32_t*>(Target.Bitmap().constScanLine(y)))
      FuzzFail(Fuzzer, "row table does not point into the image");
    for (int32_t x = 0; x < Model.W; ++x)
      if (Row[x] != Model.At(x, y))
        FuzzFail(Fuzzer, "target pixel differs from the scalar reference");
  }
}

// A position or row number: near a surface of the given extent, anywhere,
// or at the 32-bit limits.
inline int32_t FuzzCoordinate(FuzzedDataProvider& In, int32_t Extent) {
  switch (In.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return In.ConsumeIntegralInRange<int32_t>(-Extent - 80, 2 * Extent + 80);
    case 1:
      return In.ConsumeIntegral<int32_t>();
    case 2:
      return INT32_MAX - In.ConsumeIntegralInRange<int32_t>(0, 200);
    default:
      return INT32_MIN + In.ConsumeIntegralInRange<int32_t>(0, 200);
  }
}

// Random pixels that often sit near 0 or 255 per byte, where saturation bites.
inline uint32_t FuzzPixel(uint64_t& State) {
  State ^= State << 13;
  State ^= State >> 7;
  State ^= State << 17;
  const uint32_t Bits = uint32_t(State >> 16);
  return (State & 3) == 0 ? Bits & 0x0F0F0F0Fu : (State & 3) == 1 ? Bits | 0xC0C0C0C0u : Bits;
}

inline void FuzzSprite(const char* Fuzzer, FuzzedDataProvider& In, THogeBitmap& Sprite, uint64_t& Seed,
                       int32_t MaxSide) {
  const int32_t W = In.ConsumeIntegralInRange<int32_t>(1, MaxSide), H = In.ConsumeIntegralInRange<int32_t>(1, MaxSide);
  if (!Sprite.SetSize(W, H))
    FuzzFail(Fuzzer, "SetSize of a small sprite failed");
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      Sprite.Rows()[y][x] = FuzzPixel(Seed);
}

inline std::vector<uint32_t> PixelsOf(const THogeBitmap& B) {
  std::vector<uint32_t> P;
  for (int32_t r = 0; r < B.Height(); ++r)
    P.insert(P.end(), B.Rows()[r], B.Rows()[r] + B.Width());
  return P;
}
