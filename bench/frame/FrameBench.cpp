// One whole frame, as the window draws it: move and record every sprite,
// then render through MultiCore. Swept over levels and worker counts, with
// the parallel efficiency against one worker of the same run.

#include "multicore/uMultiCore.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int32_t AreaWidth = 800;
constexpr int32_t AreaHeight = 600;
constexpr int32_t SpriteSide = 64;
constexpr int32_t SpriteKinds = 5;

// A 64 x 64 glowing disc in one of five tints, black outside.
std::unique_ptr<THogeBitmap> MakeSprite(int32_t Kind) {
  auto Sprite = std::make_unique<THogeBitmap>();
  Sprite->SetSize(SpriteSide, SpriteSide);
  const double Centre = (SpriteSide - 1) / 2.0;
  for (int32_t y = 0; y < SpriteSide; ++y)
    for (int32_t x = 0; x < SpriteSide; ++x) {
      const double Glow = std::max(0.0, 1.0 - std::hypot(x - Centre, y - Centre) / (SpriteSide / 2.0));
      const auto Level = uint32_t(std::lround(Glow * 96));
      const uint32_t Blue = (Kind & 1) ? Level : Level / 4;
      const uint32_t Green = (Kind & 2) ? Level : Level / 4;
      const uint32_t Red = (Kind & 4) || Kind == 0 ? Level : Level / 4;
      Sprite->Rows()[y][x] = Blue | Green << 8 | Red << 16;
    }
  return Sprite;
}

// A bouncing sprite: centre, step per frame, image.
struct TMover {
  int32_t X, Y, DX, DY;
  THogeBitmap* Bitmap;

  void Move() {
    if (X + DX < 0) DX = -DX;
    if (X + DX > AreaWidth) DX = -DX;
    if (Y + DY < 0) DY = -DY;
    if (Y + DY > AreaHeight) DY = -DY;
    X += DX;
    Y += DY;
  }
  void Draw(THogeRender& Render) const {
    Render.AddSprite(X - Bitmap->Width() / 2, Y - Bitmap->Height() / 2, Bitmap);
  }
};

// The window's scene at one level, with the mixed pattern, from a fixed seed.
class TFrameScene {
public:
  explicit TFrameScene(int32_t Level) {
    FRender.SetSize(AreaWidth, AreaHeight);
    for (int32_t k = 0; k < SpriteKinds; ++k)
      FSprites.push_back(MakeSprite(k));
    std::mt19937 Rng(20240607u);
    auto Below = [&](int32_t N) { return std::uniform_int_distribution<int32_t>(0, N - 1)(Rng); };
    auto Step = [&] {
      int32_t S = 0;
      while (S == 0)
        S = Below(16) - 8;
      return S;
    };
    for (int32_t i = 0; i < Level * 200; ++i) {
      THogeBitmap* Bitmap = FSprites[size_t(Below(SpriteKinds))].get();
      const int32_t X = Below(AreaWidth), Y = Below(AreaHeight);
      const int32_t DX = Step(), DY = Step();
      FMovers.push_back(TMover{X, Y, DX, DY, Bitmap});
    }
  }

  void Frame() {
    FRender.Clear();
    FRender.AddClear(0);
    for (TMover& Mover : FMovers) {
      Mover.Move();
      Mover.Draw(FRender);
    }
    FRender.Render();
  }

  int32_t Objects() const { return int32_t(FMovers.size()); }

private:
  std::vector<std::unique_ptr<THogeBitmap>> FSprites;
  std::vector<TMover> FMovers;
  THogeRender FRender;
};

// Seconds per frame at one worker, per level, from earlier in this run.
std::map<int64_t, double>& OneWorkerSeconds() {
  static std::map<int64_t, double> Seconds;
  return Seconds;
}

void BM_Frame(benchmark::State& State) {
  const auto Level = int32_t(State.range(0));
  const auto Workers = int32_t(State.range(1));
  TFrameScene Scene(Level);
  // Built directly: the sweep goes past the active processors, which
  // CreateMultiCore would cap. Pinned, as the program runs by default.
  FreeMultiCore();
  MultiCore = new TMultiCoreThreadManager(Workers, 256, true);
  for (int i = 0; i < 20; ++i)
    Scene.Frame();

  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State)
    Scene.Frame();
  const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
  FreeMultiCore();

  const double PerFrame = Elapsed.count() / double(std::max<benchmark::IterationCount>(State.iterations(), 1));
  if (Workers == 1)
    OneWorkerSeconds()[Level] = PerFrame;
  State.counters["objects"] = Scene.Objects();
  State.counters["frame_us"] = PerFrame * 1e6;
  const auto One = OneWorkerSeconds().find(Level);
  if (One != OneWorkerSeconds().end())
    State.counters["efficiency"] = One->second / (PerFrame * Workers);
  State.counters["fps"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}

std::vector<int64_t> WorkerCounts() {
  const auto Cpus = int64_t(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int64_t> Counts{1, 2, 4, 8, 16, Cpus};
  std::sort(Counts.begin(), Counts.end());
  Counts.erase(std::unique(Counts.begin(), Counts.end()), Counts.end());
  return Counts;
}

}  // namespace

int main(int argc, char** argv) {
  for (const int64_t Level : {2, 10})
    for (const int64_t Workers : WorkerCounts())  // one worker first: the efficiency refers to it
      benchmark::RegisterBenchmark("Frame", BM_Frame)
          ->Args({Level, Workers})
          ->ArgNames({"level", "workers"})
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.5);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
