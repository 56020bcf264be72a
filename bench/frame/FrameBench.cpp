// One whole frame, as the window draws it: move and record every sprite,
// then render on a thread manager of its own. Swept over levels and worker counts, with
// the parallel efficiency against one worker of the same run.

#include "report/uReportStats.h"
#include "scene/uScene.h"
#include "scene/uRandom.h"
#include "scene/uSceneSprites.h"
#include "multicore/uMultiCore.h"
#include "render/uRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t Seed = 20240607u;

const TSceneSprites& Sprites() {
  static const TSceneSprites Samples = [] {
    TSceneSprites S;
    S.LoadSamples();
    return S;
  }();
  return Samples;
}

// The window's scene at one level, recorded and rendered as corebounce-bench does.
class TFrameScene {
public:
  explicit TFrameScene(int32_t Level) : FScene(Seeded(Level)) {
    FRender.SetSize(SceneWidth, SceneHeight);
  }

  // One whole frame: record, then render on Workers.
  void Frame(TMultiCoreThreadManager& Workers) {
    Record();
    FRender.Render(&Workers);
  }
  void Record() { FScene.Record(FRender); }

  int32_t Objects() const { return FScene.Objects(); }
  THogeRender& Render() { return FRender; }

private:
  static TScene Seeded(int32_t Level) {
    RandSeed(Seed);
    return TScene(Sprites().Images(), Level, MixedPattern);
  }

  TScene FScene;
  THogeRender FRender;
};

// Seconds per frame at one worker, per level and pinning, from earlier in this run.
std::map<std::pair<int64_t, bool>, double>& OneWorkerSeconds() {
  static std::map<std::pair<int64_t, bool>, double> Seconds;
  return Seconds;
}

void BM_Frame(benchmark::State& State) {
  const auto Level = int32_t(State.range(0));
  const auto Workers = int32_t(State.range(1));
  const bool Pinned = State.range(2) != 0;
  TFrameScene Scene(Level);
  // Built directly: the sweep goes past the active processors, which
  // CreateMultiCore would cap. The program pins by default.
  TMultiCoreThreadManager Manager(Workers, MultiCoreJobCapacity, Pinned);
  for (int i = 0; i < 20; ++i)
    Scene.Frame(Manager);

  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State)
    Scene.Frame(Manager);
  const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;

  const double PerFrame = Elapsed.count() / double(std::max<benchmark::IterationCount>(State.iterations(), 1));
  if (Workers == 1)
    OneWorkerSeconds()[{Level, Pinned}] = PerFrame;
  State.counters["objects"] = Scene.Objects();
  State.counters["frame_us"] = PerFrame * 1e6;
  const auto One = OneWorkerSeconds().find({Level, Pinned});
  if (One != OneWorkerSeconds().end())
    if (const auto Efficiency = ParallelEfficiency(One->second, PerFrame, Workers))
      State.counters["efficiency"] = *Efficiency;
  State.counters["fps"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}

// All N bands of one recorded frame replayed one after the other on this
// thread: against bands = 1, the cost of every band walking the whole log.
void BM_SerialBands(benchmark::State& State) {
  const auto Level = int32_t(State.range(0));
  const auto Bands = int32_t(State.range(1));
  TFrameScene Scene(Level);
  Scene.Record();
  THogeRender& Render = Scene.Render();
  const int32_t H = Render.Target().Height();
  std::vector<THogeRenderBand> Table;
  for (int32_t i = 0; i < Bands; ++i)
    Table.push_back({&Render.Log(), THogeRender::BandStart(i, Bands, H), THogeRender::BandStart(i + 1, Bands, H),
                     &Render.Target()});
  for (auto _ : State)
    for (THogeRenderBand& Band : Table)
      RenderBand(&Band);
  State.counters["objects"] = Scene.Objects();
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
  for (const int64_t Pinned : {1, 0})
    for (const int64_t Level : {2, 10})
      for (const int64_t Workers : WorkerCounts())  // one worker first: the efficiency refers to it
        benchmark::RegisterBenchmark("Frame", BM_Frame)
            ->Args({Level, Workers, Pinned})
            ->ArgNames({"level", "workers", "pinned"})
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5);
  for (const int64_t Level : {2, 10})
    for (const int64_t Bands : {1, 16})
      benchmark::RegisterBenchmark("SerialBands", BM_SerialBands)
          ->Args({Level, Bands})
          ->ArgNames({"level", "bands"})
          ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
