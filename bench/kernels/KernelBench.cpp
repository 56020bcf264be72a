// DrawAdd and FillRows with each kernel version, beside pixman's ADD
// composite and pixman_fill doing the same work on the same pixels.
// Before timing, every version's picture is checked against pixman's.
#include "render/uBitmap.h"
#include "render/uKernels.h"
#include "scene/uScene.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t TargetWidth = SceneWidth, TargetHeight = SceneHeight;
constexpr int SpritesPerPass = 256;
constexpr int SceneSprites = MaxLevel * ObjectsPerLevel;  // the heaviest load level
constexpr uint32_t FillColor = 0x00102030u;

struct TPosition { int32_t X, Y; };

// Positions of sprites centred anywhere on the target, so some are clipped.
std::vector<TPosition> Positions(int32_t Size, int Count) {
  // Seeded from size and count alone, so each kernel version and pixman draw at the same places. A
  // 64-pixel sprite centred on column 0 gets X = -32 and loses its left half.
  std::mt19937 Random(uint32_t(Size) * 7919u + uint32_t(Count));
  std::uniform_int_distribution<int32_t> X(0, TargetWidth - 1), Y(0, TargetHeight - 1);
  std::vector<TPosition> All(static_cast<size_t>(Count));
  for (auto& P : All)
    P = {X(Random) - Size / 2, Y(Random) - Size / 2};
  return All;
}

// Each byte is at most 63, so four adds onto black reach 252 and only a fifth can saturate. The
// same seed and size give the same pixels.
void Randomize(THogeBitmap& B, uint32_t Seed) {
  std::mt19937 Random(Seed);
  for (int32_t r = 0; r < B.Height(); ++r)
    for (int32_t c = 0; c < B.Width(); ++c)
      B.Rows()[r][c] = Random() & 0x3F3F3F3Fu;  // dim, so repeated adds saturate only slowly
}

// The image shares the bitmap's memory instead of copying it, so the bitmap must outlive it and
// keep its size. The stride is in bytes, and the rows have to lie one after another from
// Rows()[0].
pixman_image_t* Wrap(const THogeBitmap& B) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, B.Width(), B.Height(), B.Rows()[0], B.Width() * 4);
}

// Drops the image's reference only; the pixels stay with the bitmap that was wrapped.
struct TPixmanDeleter {
  void operator()(pixman_image_t* Image) const { pixman_image_unref(Image); }
};
using TPixmanImage = std::unique_ptr<pixman_image_t, TPixmanDeleter>;

// Our side and pixman's side of one piece of work, on separate targets.
struct TWork {
  // The bitmaps are declared before the images that point into them, so they are destroyed after
  // them.
  THogeBitmap Ours, Theirs, Sprite;
  TPixmanImage TheirTarget, TheirSprite;
  std::vector<TPosition> Where;

  // Sizes are set before Wrap, which takes the row pointer as it is at that moment. The sprite's
  // seed is its size, so every TWork of one size adds the same pixels.
  TWork(int32_t SpriteSize, int Count) {
    Ours.SetSize(TargetWidth, TargetHeight);
    Theirs.SetSize(TargetWidth, TargetHeight);
    Sprite.SetSize(SpriteSize, SpriteSize);
    Randomize(Sprite, uint32_t(SpriteSize));
    TheirTarget.reset(Wrap(Theirs));
    TheirSprite.reset(Wrap(Sprite));
    Where = Positions(SpriteSize, Count);
  }
  void OursAdd() {
    for (const TPosition& P : Where)
      Ours.DrawAdd(P.X, P.Y, &Sprite, 0, TargetHeight);
  }
  // No mask and zero source offsets: the whole sprite goes to P, and pixman clips it to the target
  // by itself.
  void TheirsAdd() {
    for (const TPosition& P : Where)
      pixman_image_composite32(PIXMAN_OP_ADD, TheirSprite.get(), nullptr, TheirTarget.get(), 0, 0, 0, 0, P.X, P.Y,
                               Sprite.Width(), Sprite.Height());
  }
  void OursFill() { Ours.FillRows(FillColor, 0, TargetHeight); }
  void TheirsFill() {
    // Here the stride counts 32-bit words, not bytes as in Wrap, so it is the plain width.
    pixman_fill(Theirs.Rows()[0], TargetWidth, 32, 0, 0, TargetWidth, TargetHeight, FillColor);
  }
  // Compares all four bytes of every pixel, the top one included, in a single run over both
  // targets.
  bool Same() const {
    return std::memcmp(Ours.Rows()[0], Theirs.Rows()[0], size_t(TargetWidth) * TargetHeight * 4) == 0;
  }
  // Counts only pixels that land on the target, as the clipped parts cost no drawing. A 64-wide
  // sprite at X = -32 covers min(32, TargetWidth) - 0 = 32 columns; the outer max keeps a sprite
  // wholly outside at 0.
  int64_t PixelsAdded() const {
    int64_t Sum = 0;
    for (const TPosition& P : Where) {
      const int64_t W = std::max<int64_t>(0, std::min<int64_t>(P.X + Sprite.Width(), TargetWidth) - std::max(P.X, 0));
      const int64_t H = std::max<int64_t>(0, std::min<int64_t>(P.Y + Sprite.Height(), TargetHeight) - std::max(P.Y, 0));
      Sum += W * H;
    }
    return Sum;
  }
};

// One frame of the heaviest scene, then a few passes of sprites only, from
// the same start on both sides; the pictures must agree byte for byte.
bool CheckAgainstPixman(TKernelKind Kind) {
  // The bitmap calls are not told the kernel, so it has to be selected before any of them.
  SelectKernel(Kind);
  bool Same = true;
  for (int32_t Size : {32, 64, 128}) {
    TWork Work(Size, SpritesPerPass);
    Randomize(Work.Ours, 99);
    Randomize(Work.Theirs, 99);
    for (int Pass = 0; Pass < 3; ++Pass) {
      Work.OursAdd();
      Work.TheirsAdd();
    }
    Work.OursFill();
    Work.TheirsFill();
    Same = Same && Work.Same();
  }
  // Filling first gives both sides the same start, and the adds on top stay in the picture, so a
  // difference in either step shows.
  TWork Scene(64, SceneSprites);
  Scene.OursFill();
  Scene.OursAdd();
  Scene.TheirsFill();
  Scene.TheirsAdd();
  Same = Same && Scene.Same();
  if (!Same)
    std::fprintf(stderr, "bench-kernels: the %s kernels and pixman disagree\n", KernelName(Kind));
  return Same;
}

// The fill happens once, outside the timed loop, so passes pile up on the same target and only
// adding is measured. ClobberMemory makes the compiler treat the written pixels as read, so that
// no pass is dropped. Items are pixels, which makes the item rate a pixel rate.
void DrawAddOurs(benchmark::State& State, TKernelKind Kind, int32_t Size) {
  SelectKernel(Kind);
  TWork Work(Size, SpritesPerPass);
  Work.OursFill();
  for (auto _ : State) {
    Work.OursAdd();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Work.PixelsAdded());
}

// No kernel is selected, since pixman picks its own code; size and count match DrawAddOurs, so
// positions and pixels do too.
void DrawAddPixman(benchmark::State& State, int32_t Size) {
  TWork Work(Size, SpritesPerPass);
  Work.TheirsFill();
  for (auto _ : State) {
    Work.TheirsAdd();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Work.PixelsAdded());
}

// A 1-pixel sprite and no positions: only the targets of TWork matter here.
void FillOurs(benchmark::State& State, TKernelKind Kind) {
  SelectKernel(Kind);
  TWork Work(1, 0);
  for (auto _ : State) {
    Work.OursFill();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * TargetWidth * TargetHeight);
}

void FillPixman(benchmark::State& State) {
  TWork Work(1, 0);
  for (auto _ : State) {
    Work.TheirsFill();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * TargetWidth * TargetHeight);
}

// The time includes the fill but the items count only added pixels, so the rate compares with the
// other scene rows, not with FillRows.
void SceneOurs(benchmark::State& State, TKernelKind Kind) {
  SelectKernel(Kind);
  TWork Work(64, SceneSprites);
  for (auto _ : State) {
    Work.OursFill();
    Work.OursAdd();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Work.PixelsAdded());
}

// The same scene replayed strip by strip, so the rows being drawn stay in
// the core's own cache; this is what a band renderer can do within a band.
void SceneOursInStrips(benchmark::State& State, TKernelKind Kind, int32_t StripRows) {
  SelectKernel(Kind);
  TWork Work(64, SceneSprites);
  for (auto _ : State) {
    for (int32_t Top = 0; Top < TargetHeight; Top += StripRows) {
      // The last strip is cut short when the height is not a multiple of StripRows.
      const int32_t Bottom = std::min(Top + StripRows, TargetHeight);
      Work.Ours.FillRows(FillColor, Top, Bottom);
      // A sprite is drawn once in every strip it touches, clipped to that strip's rows. With
      // 32-row strips, one at Y = 20 ends before row 84 and is drawn in the strips from 0, 32 and
      // 64, but not from 96. The 64 in the test is the sprite size given to Work above.
      for (const TPosition& P : Work.Where)
        if (P.Y < Bottom && P.Y + 64 > Top)
          Work.Ours.DrawAdd(P.X, P.Y, &Work.Sprite, Top, Bottom);
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Work.PixelsAdded());
}

void ScenePixman(benchmark::State& State) {
  TWork Work(64, SceneSprites);
  for (auto _ : State) {
    Work.TheirsFill();
    Work.TheirsAdd();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Work.PixelsAdded());
}

// Names built with snprintf: GCC 12 warns falsely (-Wrestrict) on
// std::string concatenation at -O3.
std::string Name(const char* Group, const char* Engine, int32_t Size = 0) {
  // snprintf cuts a longer name off rather than overrunning the buffer. Size 0 leaves out the
  // suffix: "DrawAdd/pixman/32x32" against "FillRows/avg" style names without one.
  char Text[64];
  if (Size > 0)
    std::snprintf(Text, sizeof Text, "%s/%s/%dx%d", Group, Engine, int(Size), int(Size));
  else
    std::snprintf(Text, sizeof Text, "%s/%s", Group, Engine);
  return Text;
}

// Versions this processor cannot run are left out, so the list of rows depends on the machine. The
// 2000 in the scene names is plain text and does not follow SceneSprites.
void Register() {
  for (int32_t Size : {32, 64, 128}) {
    for (TKernelKind Kind : KernelVersions)
      if (KernelSupported(Kind))
        benchmark::RegisterBenchmark(Name("DrawAdd", KernelName(Kind), Size).c_str(), DrawAddOurs, Kind, Size);
    benchmark::RegisterBenchmark(Name("DrawAdd", "pixman", Size).c_str(), DrawAddPixman, Size);
  }
  for (TKernelKind Kind : KernelVersions)
    if (KernelSupported(Kind))
      benchmark::RegisterBenchmark(Name("FillRows", KernelName(Kind)).c_str(), FillOurs, Kind);
  benchmark::RegisterBenchmark("FillRows/pixman", FillPixman);
  for (TKernelKind Kind : KernelVersions)
    if (KernelSupported(Kind))
      benchmark::RegisterBenchmark(Name("Scene2000x64", KernelName(Kind)).c_str(), SceneOurs, Kind);
  for (TKernelKind Kind : KernelVersions)
    if (KernelSupported(Kind))
      for (int32_t Strip : {32, 64})
      {
        char Text[64];
        std::snprintf(Text, sizeof Text, "Scene2000x64Strips/%s/rows%d", KernelName(Kind), int(Strip));
        benchmark::RegisterBenchmark(Text, SceneOursInStrips, Kind, Strip);
      }
  benchmark::RegisterBenchmark("Scene2000x64/pixman", ScenePixman);
}

}  // namespace

// Initialize takes out the flags it knows, so whatever remains is an error and ends with 2. The
// first version that disagrees with pixman ends the program with 1 before anything is timed. The
// check leaves the last kernel selected, which is why each of our benchmarks selects its own
// again.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  for (TKernelKind Kind : KernelVersions)
    if (KernelSupported(Kind) && !CheckAgainstPixman(Kind))
      return 1;
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
