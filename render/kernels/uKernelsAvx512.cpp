// AVX-512 (F and BW): 512-bit packed unsigned saturating byte adds, sixteen
// pixels a step; a 64-pixel sprite row is four steps. A row's last partial
// step is masked, so no lane outside the row is read or written.
#include "render/kernels/uKernelRect.h"
#include "render/kernels/uKernelVersions.h"

#include <immintrin.h>

namespace {

inline __m512i Load(const uint32_t* P) { return _mm512_loadu_si512(P); }
inline void Store(uint32_t* P, __m512i V) { _mm512_storeu_si512(P, V); }
inline __m512i AddAt(const uint32_t* Dest, const uint32_t* Source) {
  return _mm512_adds_epu8(Load(Dest), Load(Source));
}

// The first Count (below 16) pixels; masked-off lanes are neither read nor
// written, so this never touches memory past the row.
inline void AddMasked(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  const __mmask16 Lanes = __mmask16((1u << Count) - 1u);
  const __m512i Sum = _mm512_adds_epu8(_mm512_maskz_loadu_epi32(Lanes, Dest), _mm512_maskz_loadu_epi32(Lanes, Source));
  _mm512_mask_storeu_epi32(Dest, Lanes, Sum);
}

void AddRowAvx512(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  int32_t i = 0;
  for (; i + 16 <= Count; i += 16)
    Store(Dest + i, AddAt(Dest + i, Source + i));
  if (i < Count)
    AddMasked(Dest + i, Source + i, Count - i);
}

// A whole 64-pixel sprite row: all four sums are formed before the first
// store, so no load has to wait on the memory-order check of a store to the
// same row.
inline void AddRow64(uint32_t* Dest, const uint32_t* Source) {
  const __m512i A = AddAt(Dest, Source), B = AddAt(Dest + 16, Source + 16);
  const __m512i C = AddAt(Dest + 32, Source + 32), D = AddAt(Dest + 48, Source + 48);
  Store(Dest, A);
  Store(Dest + 16, B);
  Store(Dest + 32, C);
  Store(Dest + 48, D);
}

// The compiler turns this into wide stores under this file's flags.
void FillRowAvx512(uint32_t* Dest, uint32_t Color, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = Color;
}

// Sprites are mostly 64 pixels wide and wholly inside the target.
constexpr TAddRectProc AddRectAvx512 = AddRectOf64<AddRowAvx512, AddRow64, 8>;

}  // namespace

const TKernelTable Avx512Kernels{TKernelKind::Avx512, AddRowAvx512, FillRowAvx512, AddRectAvx512,
                                 AddStripRects<AddRectAvx512>};
