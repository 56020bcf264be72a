#pragma once
// Run-time choice of the row kernels: one binary carries a portable version
// and SIMD versions, and picks the best one the CPU can run.

#include <cstdint>
#include <string>
#include <string_view>

enum class TKernelKind { Auto, Scalar, Sse2, Avx2, Avx512 };
// Every version, Auto aside, for the tests and benchmarks that go through them all.
inline constexpr TKernelKind KernelVersions[] = {TKernelKind::Scalar, TKernelKind::Sse2, TKernelKind::Avx2,
                                                 TKernelKind::Avx512};

// Rows per strip of the band replay: 8 rows of an 800-pixel target fit a
// core's L1 cache. The rectangle kernels unroll a sprite that covers a whole
// strip, so both sides take the height from here.
inline constexpr int32_t StripRows = 8;

bool KernelSupported(TKernelKind Kind);        // the CPU can run it (Auto: always)
bool SelectKernel(TKernelKind Kind);           // false if unsupported, choice unchanged; Auto = best
TKernelKind ActiveKernel();                    // never Auto
const char* KernelName(TKernelKind Kind);      // "auto", "scalar", "sse2", "avx2", "avx512"
bool ParseKernelName(std::string_view Name, TKernelKind& Kind);
std::string KernelNameList();                 // "auto, scalar, sse2, avx2, avx512", for messages
TKernelKind BestKernel();                      // what Auto resolves to on this CPU

// The per-version entry points, for tests and benchmarks that compare the
// versions directly. Dest and Source must not overlap.
using TAddRowProc = void (*)(uint32_t* Dest, const uint32_t* Source, int32_t Count);
using TFillRowProc = void (*)(uint32_t* Dest, uint32_t Color, int32_t Count);
// AddRow of Count pixels for RowCount rows: DestRows[r] + DestStart gets
// SourceRows[r] + SourceStart added.
using TAddRectProc = void (*)(uint32_t* const* DestRows, const uint32_t* const* SourceRows, int32_t DestStart,
                              int32_t SourceStart, int32_t Count, int32_t RowCount);

// One sprite as it meets a band: target rows Top .. Bottom-1 (already
// clipped to the target and the band), columns Left .. Left+Count-1, from
// column SourceLeft of the source, whose row 0 lies on target row Y.
struct TStripSprite {
  int32_t Top, Bottom;
  int32_t Left, Count;
  int32_t SourceLeft;
  int32_t Y;
  const uint32_t* const* SourceRows;
};
// Every sprite's rows within target rows StripTop .. StripBottom-1, each
// sprite meeting at least one of them; DestRows is the target's row table.
// One call per strip, so the loop over the sprites runs under the kernel's
// instruction set.
using TAddStripProc = void (*)(uint32_t* const* DestRows, int32_t StripTop, int32_t StripBottom,
                               const TStripSprite* Sprites, int32_t Count);

struct TKernelTable {
  TKernelKind Kind;
  TAddRowProc AddRow;      // per-byte unsigned saturating add of Count pixels
  TFillRowProc FillRow;    // Count copies of Color
  TAddRectProc AddRect;    // the rows of one clipped sprite
  TAddStripProc AddStrip;  // the rows of many clipped sprites within one strip
};

const TKernelTable* KernelTable(TKernelKind Kind);  // nullptr if unsupported; Auto = best
const TKernelTable& ActiveKernelTable();
