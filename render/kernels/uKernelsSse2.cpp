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

void FillRowSse2(uint32_t* Dest, uint32_t Color, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = Color;
}

}  // namespace

const TKernelTable Sse2Kernels{TKernelKind::Sse2, AddRowSse2, FillRowSse2, AddRectRows<AddRowSse2>};
