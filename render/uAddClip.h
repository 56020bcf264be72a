#pragma once
// Where a source added at (X, Y) lands on a target: clipped to the target and
// to the allowed rows ClipTop .. ClipBottom-1. DrawAdd and the band replay
// both use it, so they can never disagree about a sprite's visible part.

#include <algorithm>
#include <cstdint>

struct TAddClip {
  int32_t Left, Top;          // first target column and row
  int32_t Right, Bottom;      // one past the last
  int32_t SourceX, SourceY;   // source column and row drawn at (Left, Top)
};

// False when nothing of the source shows. The arithmetic is 64-bit: X + SW
// and Y + SH overflow 32 bits for positions near the limits.
inline bool ClipAdd(int32_t X, int32_t Y, int32_t SourceWidth, int32_t SourceHeight, int32_t TargetWidth,
                    int32_t TargetHeight, int32_t ClipTop, int32_t ClipBottom, TAddClip& Out) {
  const int64_t Left = std::max<int64_t>(X, 0);
  const int64_t Right = std::min<int64_t>(int64_t(X) + SourceWidth, TargetWidth);
  const int64_t Top = std::max<int64_t>({Y, 0, ClipTop});
  const int64_t Bottom = std::min<int64_t>({int64_t(Y) + SourceHeight, TargetHeight, ClipBottom});
  if (Right <= Left || Bottom <= Top)
    return false;
  Out = TAddClip{int32_t(Left), int32_t(Top), int32_t(Right), int32_t(Bottom), int32_t(Left - X), int32_t(Top - Y)};
  return true;
}
