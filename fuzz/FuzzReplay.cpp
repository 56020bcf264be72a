// Command-log replay: a log of random capacity gets random commands (any
// kind byte, positions anywhere, sprites of several sizes or none), more
// than it holds now and then. The log must keep exactly the first commands
// up to its capacity; replaying it in any number of bands, in any order,
// through arbitrary (even out-of-range) bands, and through THogeRender with
// or without workers, with any kernel version, must give what a plain
// per-pixel model of the log gives, and touch no row outside the band.
#include "render/uKernels.h"
#include "render/uRender.h"
#include "multicore/uMultiCore.h"
#include "fuzz/FuzzModel.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* What) { FuzzFail("fuzz-replay", What); }

// Worker pools kept from one input to the next (threads are dear to start):
// a few sizes, one beyond the sixteen bands, and one with fewer job slots
// than workers.
struct TPool {
  int32_t Workers, Capacity;
};
constexpr std::array<TPool, 5> Pools{{{1, 256}, {2, 256}, {7, 256}, {20, 256}, {7, 3}}};
std::array<std::unique_ptr<TMultiCoreThreadManager>, Pools.size()> Managers;

TMultiCoreThreadManager* Manager(size_t i) {
  if (!Managers[i])
    Managers[i] = std::make_unique<TMultiCoreThreadManager>(Pools[i].Workers, Pools[i].Capacity, false);
  return Managers[i].get();
}

struct TScene {
  std::array<THogeBitmap, 3> Sprites;
  std::vector<THogeRenderCommand> Offered;
};

THogeRenderCommand RandomCommand(FuzzedDataProvider& In, TScene& Scene, int32_t W, int32_t H) {
  THogeRenderCommand C;
  const uint8_t Kind = In.ConsumeIntegral<uint8_t>();
  C.Kind = Kind < 100 ? HogeCommandSprite : Kind < 130 ? HogeCommandFill : Kind;
  C.X = FuzzCoordinate(In, W);
  C.Y = FuzzCoordinate(In, H);
  const size_t Which = In.ConsumeIntegralInRange<size_t>(0, Scene.Sprites.size());
  C.Bitmap = Which < Scene.Sprites.size() ? &Scene.Sprites[Which] : nullptr;
  C.Color = In.ConsumeIntegral<uint32_t>();
  return C;
}

// The log replayed by the model into rows First .. End-1.
void ModelReplay(TModel& Model, const THogeRenderLog& Log, int64_t First, int64_t End) {
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand& C = Log.Items()[i];
    if (C.Kind == HogeCommandFill)
      Model.Fill(C.Color, First, End);
    else if (C.Kind == HogeCommandSprite && C.Bitmap != nullptr)
      Model.Add(C.X, C.Y, *C.Bitmap, First, End);
  }
}

void CheckLog(const THogeRenderLog& Log, const std::vector<THogeRenderCommand>& Offered) {
  const auto Kept = int32_t(std::min<size_t>(Offered.size(), size_t(Log.Capacity())));
  if (Log.Count() != Kept)
    Fail("the log's count is not the commands it could keep");
  if (Kept > 0 && std::memcmp(Log.Items(), Offered.data(), sizeof(THogeRenderCommand) * size_t(Kept)) != 0)
    Fail("the log does not hold the first commands offered");
}

// Paints Target and Model with the same noise, so a band that wrongly
// leaves rows alone or writes foreign ones shows.
void Noise(THogeBitmap& Target, TModel& Model, uint64_t& Seed) {
  for (int32_t y = 0; y < Model.H; ++y)
    for (int32_t x = 0; x < Model.W; ++x)
      Target.Rows()[y][x] = Model.At(x, y) = FuzzPixel(Seed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider In(Data, Size);
  uint64_t Seed = In.ConsumeIntegral<uint64_t>() | 1;
  // Any kernel version (an unsupported one leaves the best): each has its
  // own strip kernel.
  SelectKernel(TKernelKind::Auto);
  SelectKernel(TKernelKind(In.ConsumeIntegralInRange<int>(0, int(TKernelKind::Avx512))));
  TScene Scene;
  for (THogeBitmap& Sprite : Scene.Sprites)
    FuzzSprite("fuzz-replay", In, Sprite, Seed, 80);
  const int32_t W = In.ConsumeIntegralInRange<int32_t>(1, 160), H = In.ConsumeIntegralInRange<int32_t>(1, 160);

  // A log of random capacity, offered up to a few commands more than it holds.
  const int32_t Capacity = In.ConsumeIntegralInRange<int32_t>(-3, 40);
  THogeRenderLog Log(Capacity);
  if (Log.Capacity() != std::max(Capacity, 0) || Log.Count() != 0)
    Fail("a new log has the wrong capacity or count");
  const int32_t Offers = In.ConsumeIntegralInRange<int32_t>(0, std::max(Capacity, 0) + 4);
  for (int32_t i = 0; i < Offers; ++i) {
    Scene.Offered.push_back(RandomCommand(In, Scene, W, H));
    Log.Add(Scene.Offered.back());
  }
  CheckLog(Log, Scene.Offered);

  THogeBitmap Target;
  if (!Target.SetSize(W, H))
    Fail("SetSize of a small target failed");
  TModel Model;
  Model.Resize(W, H);

  // N even bands, run in a shuffled order: they are independent.
  const int32_t N = In.ConsumeIntegralInRange<int32_t>(1, 16);
  std::vector<int32_t> Order(static_cast<size_t>(N));
  std::iota(Order.begin(), Order.end(), 0);
  for (size_t i = Order.size(); i > 1; --i)
    std::swap(Order[i - 1], Order[In.ConsumeIntegralInRange<size_t>(0, i - 1)]);
  Noise(Target, Model, Seed);
  for (const int32_t i : Order) {
    THogeRenderBand Band{&Log, THogeRender::BandStart(i, N, H), THogeRender::BandStart(i + 1, N, H), &Target};
    RenderBand(&Band);
  }
  ModelReplay(Model, Log, 0, H);
  CompareWithModel("fuzz-replay", Target, Model);

  // A few arbitrary bands, empty, reversed or outside the target.
  for (int b = In.ConsumeIntegralInRange<int>(0, 3); b > 0; --b) {
    THogeRenderBand Band{&Log, FuzzCoordinate(In, H), FuzzCoordinate(In, H), &Target};
    RenderBand(&Band);
    ModelReplay(Model, Log, Band.FirstRow, Band.EndRow);
    CompareWithModel("fuzz-replay", Target, Model);
  }

  // The renderer itself: its own log (capacity 2048) gets the same commands,
  // then it draws with no workers or with one of the pools.
  THogeRender Render;
  if (!Render.SetSize(W, H))
    Fail("THogeRender::SetSize of a small target failed");
  for (const THogeRenderCommand& C : Scene.Offered)
    Render.Log().Add(C);
  CheckLog(Render.Log(), Scene.Offered);
  const size_t Pool = In.ConsumeIntegralInRange<size_t>(0, Pools.size());
  Render.Render(Pool < Pools.size() ? Manager(Pool) : nullptr);
  TModel Whole;
  Whole.Resize(W, H);
  ModelReplay(Whole, Render.Log(), 0, H);
  CompareWithModel("fuzz-replay", Render.Target(), Whole);
  return 0;
}
