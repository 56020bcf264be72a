// AVX2: 256-bit packed unsigned saturating byte adds, eight pixels a step;
// a 64-pixel sprite row is two unrolled steps of 32 pixels.
#include "render/kernels/uKernelRect.h"
#include "render/kernels/uKernelVersions.h"

#include <immintrin.h>

namespace {

inline __m256i Load(const uint32_t* P) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P)); }
inline void Store(uint32_t* P, __m256i V) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V); }
inline __m256i AddAt(const uint32_t* Dest, const uint32_t* Source) {
  return _mm256_adds_epu8(Load(Dest), Load(Source));
}

inline __m128i Load4(const uint32_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
inline void Store4(uint32_t* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }

// Fewer than eight pixels.
void AddShort(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  if (Count >= 4) {
    const __m128i Tail = _mm_adds_epu8(Load4(Dest + Count - 4), Load4(Source + Count - 4));
    Store4(Dest, _mm_adds_epu8(Load4(Dest), Load4(Source)));
    Store4(Dest + Count - 4, Tail);
    return;
  }
  for (int32_t i = 0; i < Count; ++i) {
    const __m128i Sum = _mm_adds_epu8(_mm_cvtsi32_si128(int(Dest[i])), _mm_cvtsi32_si128(int(Source[i])));
    Dest[i] = uint32_t(_mm_cvtsi128_si32(Sum));
  }
}

void AddRowAvx2(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  if (Count < 8) {
    AddShort(Dest, Source, Count);
    return;
  }
  // The last eight pixels are summed before anything is stored, so a final
  // overlapping store writes the same values the loop wrote; no scalar tail.
  const bool Ragged = (Count % 8) != 0;
  const __m256i Tail = Ragged ? AddAt(Dest + Count - 8, Source + Count - 8) : _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 32 <= Count; i += 32) {
    const __m256i A = AddAt(Dest + i, Source + i);
    const __m256i B = AddAt(Dest + i + 8, Source + i + 8);
    const __m256i C = AddAt(Dest + i + 16, Source + i + 16);
    const __m256i D = AddAt(Dest + i + 24, Source + i + 24);
    Store(Dest + i, A);
    Store(Dest + i + 8, B);
    Store(Dest + i + 16, C);
    Store(Dest + i + 24, D);
  }
  for (; i + 8 <= Count; i += 8)
    Store(Dest + i, AddAt(Dest + i, Source + i));
  if (Ragged)
    Store(Dest + Count - 8, Tail);
}

// A whole 64-pixel sprite row: all eight sums are formed before the first
// store, so no load has to wait on the memory-order check of a store to the
// same row.
inline void AddRow64(uint32_t* Dest, const uint32_t* Source) {
  const __m256i A = AddAt(Dest, Source), B = AddAt(Dest + 8, Source + 8);
  const __m256i C = AddAt(Dest + 16, Source + 16), D = AddAt(Dest + 24, Source + 24);
  const __m256i E = AddAt(Dest + 32, Source + 32), F = AddAt(Dest + 40, Source + 40);
  const __m256i G = AddAt(Dest + 48, Source + 48), H = AddAt(Dest + 56, Source + 56);
  Store(Dest, A);
  Store(Dest + 8, B);
  Store(Dest + 16, C);
  Store(Dest + 24, D);
  Store(Dest + 32, E);
  Store(Dest + 40, F);
  Store(Dest + 48, G);
  Store(Dest + 56, H);
}

// The compiler turns this into 256-bit stores under this file's flags.
void FillRowAvx2(uint32_t* Dest, uint32_t Color, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = Color;
}

// Sprites are mostly 64 pixels wide and wholly inside the target.
constexpr TAddRectProc AddRectAvx2 = AddRectOf64<AddRowAvx2, AddRow64, 4>;

}  // namespace

const TKernelTable Avx2Kernels{TKernelKind::Avx2, AddRowAvx2, FillRowAvx2, AddRectAvx2, AddStripRects<AddRectAvx2>};
