#pragma once
// The row loop of a saturating-add rectangle, instantiated in each kernel
// file so its row kernel is inlined under that file's instruction set.
#include "render/uKernels.h"

#include <algorithm>
#include <cstdint>

// Rectangles of at most this many rows are taken to be in the cache already
// (the band replay draws strip by strip) and are not prefetched.
constexpr int32_t CachedRectRows = StripRows;

template <void (*AddRow)(uint32_t*, const uint32_t*, int32_t)>
void AddRectRows(uint32_t* const* DestRows, const uint32_t* const* SourceRows, int32_t DestStart,
                 int32_t SourceStart, int32_t Count, int32_t RowCount) {
  // A whole sprite on a target larger than the core's own caches: fetching
  // destination rows a few rows ahead hides most of the wait for them.
  constexpr int32_t Ahead = 4;
  const bool Prefetch = RowCount > CachedRectRows;
  for (int32_t r = 0; r < RowCount; ++r) {
    if (Prefetch && r + Ahead < RowCount) {
      const uint32_t* Next = DestRows[r + Ahead] + DestStart;
      for (int32_t i = 0; i < Count; i += 16)
        __builtin_prefetch(Next + i, 1, 3);
    }
    AddRow(DestRows[r] + DestStart, SourceRows[r] + SourceStart, Count);
  }
}

// A sprite rectangle, for versions with a row kernel for the common width
// of 64 pixels. A sprite that covers a whole strip takes an unrolled loop,
// without a branch per row, that reads RowsAtOnce rows' addresses from the
// tables before adding those rows: as far as the compiler knows the stores
// could alias the tables, so it would otherwise read each row's addresses
// only after the row before was stored (5-8 % of a frame). RowsAtOnce is as
// many as the version's registers hold. Other rectangles go row by row.
template <void (*AddRow)(uint32_t*, const uint32_t*, int32_t), void (*AddRow64)(uint32_t*, const uint32_t*),
          int32_t RowsAtOnce>
void AddRectOf64(uint32_t* const* DestRows, const uint32_t* const* SourceRows, int32_t DestStart,
                 int32_t SourceStart, int32_t Count, int32_t RowCount) {
  static_assert(CachedRectRows % RowsAtOnce == 0, "whole strips go RowsAtOnce rows at a time");
  if (Count != 64 || RowCount > CachedRectRows) {
    AddRectRows<AddRow>(DestRows, SourceRows, DestStart, SourceStart, Count, RowCount);
    return;
  }
  if (RowCount < CachedRectRows) {
    for (int32_t r = 0; r < RowCount; ++r)
      AddRow64(DestRows[r] + DestStart, SourceRows[r] + SourceStart);
    return;
  }
  for (int32_t First = 0; First < CachedRectRows; First += RowsAtOnce) {
    uint32_t* Dest[RowsAtOnce];
    const uint32_t* Source[RowsAtOnce];
    for (int32_t r = 0; r < RowsAtOnce; ++r) {
      Dest[r] = DestRows[First + r] + DestStart;
      Source[r] = SourceRows[First + r] + SourceStart;
    }
    for (int32_t r = 0; r < RowsAtOnce; ++r)
      AddRow64(Dest[r], Source[r]);
  }
}

// Each sprite's part of the strip as one rectangle. Instantiated in every
// kernel file; flattened, so the rectangle kernel is inlined rather than
// called per sprite (a call per sprite and strip costs about 5 %).
template <TAddRectProc AddRect>
[[gnu::flatten]] void AddStripRects(uint32_t* const* DestRows, int32_t StripTop, int32_t StripBottom,
                                    const TStripSprite* Sprites, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const TStripSprite& Sprite = Sprites[i];
    const int32_t Top = std::max(Sprite.Top, StripTop);
    const int32_t Bottom = std::min(Sprite.Bottom, StripBottom);
    AddRect(DestRows + Top, Sprite.SourceRows + (Top - Sprite.Y), Sprite.Left, Sprite.SourceLeft, Sprite.Count,
            Bottom - Top);
  }
}
