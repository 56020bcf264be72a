// SSE2: 128-bit packed unsigned saturating byte adds, four pixels a step.
#include "render/kernels/uKernelRect.h"
#include "render/kernels/uKernelVersions.h"

#include <emmintrin.h>

namespace {

inline __m128i Load(const uint32_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
inline void Store(uint32_t* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }
inline __m128i AddAt(const uint32_t* Dest, const uint32_t* Source) { return _mm_adds_epu8(Load(Dest), Load(Source)); }

void AddFew(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const __m128i Sum = _mm_adds_epu8(_mm_cvtsi32_si128(int(Dest[i])), _mm_cvtsi32_si128(int(Source[i])));
    Dest[i] = uint32_t(_mm_cvtsi128_si32(Sum));
  }
}

void AddRowSse2(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  if (Count < 4) {
    AddFew(Dest, Source, Count);
    return;
  }
  // The last four pixels are summed before anything is stored, so a final
  // overlapping store writes the same values the loop wrote; no scalar tail.
  const bool Ragged = (Count % 4) != 0;
  const __m128i Tail = Ragged ? AddAt(Dest + Count - 4, Source + Count - 4) : _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= Count; i += 16) {
    const __m128i A = AddAt(Dest + i, Source + i);
    const __m128i B = AddAt(Dest + i + 4, Source + i + 4);
    const __m128i C = AddAt(Dest + i + 8, Source + i + 8);
    const __m128i D = AddAt(Dest + i + 12, Source + i + 12);
    Store(Dest + i, A);
    Store(Dest + i + 4, B);
    Store(Dest + i + 8, C);
    Store(Dest + i + 12, D);
  }
  for (; i + 4 <= Count; i += 4)
    Store(Dest + i, AddAt(Dest + i, Source + i));
  if (Ragged)
    Store(Dest + Count - 4, Tail);
}

// Half a 64-pixel sprite row: all eight sums are formed before the first
// store, so no load has to wait on the memory-order check of a store to the
// same row.
inline void AddRow32(uint32_t* Dest, const uint32_t* Source) {
  const __m128i A = AddAt(Dest, Source), B = AddAt(Dest + 4, Source + 4);
  const __m128i C = AddAt(Dest + 8, Source + 8), D = AddAt(Dest + 12, Source + 12);
  const __m128i E = AddAt(Dest + 16, Source + 16), F = AddAt(Dest + 20, Source + 20);
  const __m128i G = AddAt(Dest + 24, Source + 24), H = AddAt(Dest + 28, Source + 28);
  Store(Dest, A);
  Store(Dest + 4, B);
  Store(Dest + 8, C);
  Store(Dest + 12, D);
  Store(Dest + 16, E);
  Store(Dest + 20, F);
  Store(Dest + 24, G);
  Store(Dest + 28, H);
}

// A whole 64-pixel sprite row, as two halves.
inline void AddRow64(uint32_t* Dest, const uint32_t* Source) {
  AddRow32(Dest, Source);
  AddRow32(Dest + 32, Source + 32);
}

void FillRowSse2(uint32_t* Dest, uint32_t Color, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = Color;
}

// Sprites are mostly 64 pixels wide and wholly inside the target.
constexpr TAddRectProc AddRectSse2 = AddRectOf64<AddRowSse2, AddRow64, 4>;

}  // namespace

const TKernelTable Sse2Kernels{TKernelKind::Sse2, AddRowSse2, FillRowSse2, AddRectSse2, AddStripRects<AddRectSse2>};
