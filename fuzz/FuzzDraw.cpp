// FillRows and DrawAdd with arbitrary positions, sizes, bands and kernel
// versions. Every input is a short program of operations on one target
// surface; after each operation the whole target must equal a plain
// per-pixel model (the scalar reference). The rows outside the band and
// the pixels beside the sprite are the guard zone inside the surface: a
// stray write there shows as a mismatch, and one past the surface's
// memory as an ASan report. The row and rectangle kernels of every version
// run on rows framed by guard words that must stay untouched.
#include "render/uBitmap.h"
#include "render/uKernels.h"
#include "fuzz/FuzzModel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* What) { FuzzFail("fuzz-draw", What); }

// Pixel work per operation stays small so the fuzzer runs many inputs;
// sizes beyond the limits are still tried, as they are refused at once.
constexpr int64_t PixelBudget = int64_t(1) << 16;

int32_t Side(FuzzedDataProvider& In) {
  switch (In.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return In.ConsumeIntegralInRange<int32_t>(0, 300);
    case 1:
      return THogeBitmap::MaxSide + In.ConsumeIntegralInRange<int32_t>(-2, 2);
    case 2:
      return INT32_MAX - In.ConsumeIntegralInRange<int32_t>(0, 2);
    default:
      return In.ConsumeIntegralInRange<int32_t>(INT32_MIN, 0);
  }
}

void DoSetSize(FuzzedDataProvider& In, THogeBitmap& Target, TModel& Model) {
  const int32_t W = Side(In), H = Side(In);
  const bool Allowed = THogeBitmap::SizeAllowed(W, H);
  if (Allowed && int64_t(W) * H > PixelBudget)
    return;
  if (Target.SetSize(W, H) != Allowed)
    Fail("SetSize accepted a bad size or refused a good one");
  if (Allowed)
    Model.Resize(W, H);
}

void DoFillRows(FuzzedDataProvider& In, THogeBitmap& Target, TModel& Model) {
  const uint32_t Color = In.ConsumeIntegral<uint32_t>();
  const int32_t First = FuzzCoordinate(In, Model.H), End = FuzzCoordinate(In, Model.H);
  Target.FillRows(Color, First, End);
  Model.Fill(Color, First, End);
}

void DoDrawAdd(FuzzedDataProvider& In, THogeBitmap& Target, TModel& Model, const THogeBitmap* Source) {
  const int32_t X = FuzzCoordinate(In, Model.W), Y = FuzzCoordinate(In, Model.H);
  const int32_t ClipTop = FuzzCoordinate(In, Model.H), ClipBottom = FuzzCoordinate(In, Model.H);
  Target.DrawAdd(X, Y, Source, ClipTop, ClipBottom);
  if (Source != nullptr)
    Model.Add(X, Y, *Source, ClipTop, ClipBottom);
}

void DoSelectKernel(FuzzedDataProvider& In) {
  const auto Kind = TKernelKind(In.ConsumeIntegralInRange<int>(0, int(TKernelKind::Avx512)));
  const TKernelKind Before = ActiveKernel();
  const bool Supported = KernelSupported(Kind);
  if (SelectKernel(Kind) != Supported)
    Fail("SelectKernel disagrees with KernelSupported");
  if (!Supported && ActiveKernel() != Before)
    Fail("a refused kernel choice changed the active kernel");
}

// The row kernels of every version, and the surface's own entry points, on
// rows with guard words either side.
void DoRowKernels(FuzzedDataProvider& In, uint64_t& Seed) {
  constexpr size_t Guard = 16;
  constexpr uint32_t GuardWord = 0xA5C3E1F7u;
  const auto N = In.ConsumeIntegralInRange<int32_t>(0, 300);
  const int32_t Start = In.ConsumeIntegralInRange<int32_t>(0, N);
  const int32_t Count = In.ConsumeIntegralInRange<int32_t>(0, N - Start);
  const int32_t SourceStart = In.ConsumeIntegralInRange<int32_t>(0, N - Count);
  const uint32_t Color = In.ConsumeIntegral<uint32_t>();

  std::vector<uint32_t> Source(Guard + size_t(N) + Guard, GuardWord), Dest0(Source.size(), GuardWord);
  for (int32_t i = 0; i < N; ++i) {
    Source[Guard + size_t(i)] = FuzzPixel(Seed);
    Dest0[Guard + size_t(i)] = FuzzPixel(Seed);
  }
  std::vector<uint32_t> Added = Dest0, Filled = Dest0;
  for (int32_t i = 0; i < Count; ++i) {
    uint32_t& D = Added[Guard + size_t(Start + i)];
    D = ModelAddSaturated(D, Source[Guard + size_t(SourceStart + i)]);
    Filled[Guard + size_t(Start + i)] = Color;
  }
  const std::vector<uint32_t> SourceCopy = Source;

  for (TKernelKind Kind : KernelVersions) {
    const TKernelTable* Table = KernelTable(Kind);
    if (Table == nullptr)
      continue;
    std::vector<uint32_t> Dest = Dest0;
    Table->AddRow(Dest.data() + Guard + Start, Source.data() + Guard + SourceStart, Count);
    if (Dest != Added || Source != SourceCopy)
      Fail("AddRow of a kernel version differs from the reference or wrote outside its row");
    Dest = Dest0;
    Table->FillRow(Dest.data() + Guard + Start, Color, Count);
    if (Dest != Filled)
      Fail("FillRow of a kernel version differs from the reference or wrote outside its row");
  }

  // The rectangle kernel: RowCount rows, each framed by guard words.
  const auto RowCount = In.ConsumeIntegralInRange<int32_t>(0, 4);
  std::vector<std::vector<uint32_t>> RectDest(size_t(RowCount), Dest0), RectAdded(size_t(RowCount), Added);
  std::vector<const uint32_t*> RectSource(size_t(RowCount), Source.data() + Guard);
  std::vector<uint32_t*> RectRows;
  for (auto& Row : RectDest)
    RectRows.push_back(Row.data() + Guard);
  for (TKernelKind Kind : KernelVersions) {
    const TKernelTable* Table = KernelTable(Kind);
    if (Table == nullptr)
      continue;
    for (auto& Row : RectDest)
      Row = Dest0;
    Table->AddRect(RectRows.data(), RectSource.data(), Start, SourceStart, Count, RowCount);
    if (RectDest != RectAdded || Source != SourceCopy)
      Fail("AddRect of a kernel version differs from the reference or wrote outside its rows");
  }

  // The surface's entry points do nothing for a count below 1, whatever the start.
  const int32_t Signed = In.ConsumeBool() ? Count : -In.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
  const int32_t At = Signed >= 1 ? Start : In.ConsumeIntegral<int32_t>();
  std::vector<uint32_t> Dest = Dest0;
  THogeBitmap::AddRow(Dest.data() + Guard, At, Signed >= 1 ? SourceStart : At, Source.data() + Guard, Signed);
  if (Dest != (Signed >= 1 ? Added : Dest0))
    Fail("THogeBitmap::AddRow differs from the reference");
  Dest = Dest0;
  THogeBitmap::FillRow(Dest.data() + Guard, At, Color, Signed);
  if (Dest != (Signed >= 1 ? Filled : Dest0))
    Fail("THogeBitmap::FillRow differs from the reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider In(Data, Size);
  SelectKernel(TKernelKind::Auto);
  uint64_t Seed = In.ConsumeIntegral<uint64_t>() | 1;

  std::array<THogeBitmap, 3> Sources;
  std::array<std::vector<uint32_t>, 3> SourcePixels;
  for (size_t i = 0; i < Sources.size(); ++i) {
    FuzzSprite("fuzz-draw", In, Sources[i], Seed, 70);
    SourcePixels[i] = PixelsOf(Sources[i]);
  }

  THogeBitmap Target;
  TModel Model;
  CompareWithModel("fuzz-draw", Target, Model);
  for (int Step = 0; Step < 48 && In.remaining_bytes() > 0; ++Step) {
    switch (In.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        DoSetSize(In, Target, Model);
        break;
      case 1:
        DoFillRows(In, Target, Model);
        break;
      case 2:
      case 3: {
        const size_t Which = In.ConsumeIntegralInRange<size_t>(0, Sources.size());
        DoDrawAdd(In, Target, Model, Which < Sources.size() ? &Sources[Which] : nullptr);
        break;
      }
      case 4:
        DoSelectKernel(In);
        break;
      default:
        DoRowKernels(In, Seed);
        break;
    }
    CompareWithModel("fuzz-draw", Target, Model);
  }
  for (size_t i = 0; i < Sources.size(); ++i)
    if (PixelsOf(Sources[i]) != SourcePixels[i])
      Fail("drawing changed a source");
  return 0;
}
