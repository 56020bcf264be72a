// One Reset / AddJob x N / Dispatch / WaitAll round trip of trivial jobs,
// beside the same N trivial tasks through an OpenMP parallel for and a oneTBB
// parallel_for, back to back and with a 16 ms gap between batches (as the
// frame loop has, long enough for spinning pools to fall asleep);
// corebounce-ahead is the gap with the batch announced (WakeAhead), as the
// window's and the bench's pacers do.
//
// Every batch is timed on its own; besides the mean, each row reports the
// median and the 95th percentile in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "multicore/uMultiCore.h"
#include "multicore/uProcessorPlan.h"
#include "multicore/uWakeAheadWait.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto FrameGap = std::chrono::milliseconds(16);
constexpr int GapIterations = 120;

struct alignas(64) TSlot {
  uint64_t Value = 0;
};

void TrivialJob(void* Data) {
  auto* Slot = static_cast<TSlot*>(Data);
  Slot->Value = Slot->Value + 1;
  benchmark::DoNotOptimize(Slot->Value);
}

// Times each batch, keeps the samples and reports them as counters. Pause
// runs untimed before each batch.
template <typename TPause, typename TBatch>
void MeasureAfter(benchmark::State& State, TPause&& Pause, TBatch&& Batch) {
  std::vector<double> Samples;
  Samples.reserve(static_cast<size_t>(State.max_iterations));
  Batch();  // warm-up: pools start their threads here
  for (auto _ : State) {
    Pause();
    const auto Start = TClock::now();
    Batch();
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    State.SetIterationTime(Seconds);
    Samples.push_back(Seconds * 1e6);
  }
  if (Samples.empty()) return;
  std::sort(Samples.begin(), Samples.end());
  State.counters["median_us"] = Samples[Samples.size() / 2];
  State.counters["p95_us"] = Samples[std::min(Samples.size() - 1, Samples.size() * 95 / 100)];
}

template <typename TBatch>
void Measure(benchmark::State& State, bool Gap, TBatch&& Batch) {
  MeasureAfter(
      State,
      [Gap] {
        if (Gap) std::this_thread::sleep_for(FrameGap);
      },
      Batch);
}

void CoreBounce(benchmark::State& State, int32_t N, bool Gap, bool Pin) {
  TMultiCoreThreadManager Manager(N, 256, Pin);
  std::vector<TSlot> Slots(static_cast<size_t>(N));
  Measure(State, Gap, [&] {
    Manager.Reset();
    for (auto& Slot : Slots) Manager.AddJob(TrivialJob, &Slot, -1, 1);
    Manager.Dispatch(false);
    Manager.WaitAll(0);
  });
  State.counters["pinned"] = Manager.Thread(0).Pinned() ? 1 : 0;
}

// As a paced frame loop does it: the gap is slept, and the manager is told
// of the batch its wake-up lead before it, so the workers are up when it
// comes. Back to back there is nothing to announce.
void CoreBounceAhead(benchmark::State& State, int32_t N, bool Gap) {
  TMultiCoreThreadManager Manager(N, 256, true);
  std::vector<TSlot> Slots(static_cast<size_t>(N));
  auto Pause = [&] {
    if (!Gap) return;
    const int64_t Due = StandbyClockNs() + std::chrono::nanoseconds(FrameGap).count();
    TWakeAheadWait(&Manager, Due).SleepUntilDue(std::chrono::nanoseconds(FrameGap).count());
  };
  MeasureAfter(State, Pause, [&] {
    Manager.Reset();
    for (auto& Slot : Slots) Manager.AddJob(TrivialJob, &Slot, -1, 1);
    Manager.Dispatch(false);
    Manager.WaitAll(0);
  });
}

void OpenMP(benchmark::State& State, int32_t N, bool Gap) {
  std::vector<TSlot> Slots(static_cast<size_t>(N));
  Measure(State, Gap, [&] {
#pragma omp parallel for num_threads(N) schedule(static, 1)
    for (int32_t i = 0; i < N; ++i) TrivialJob(&Slots[static_cast<size_t>(i)]);
  });
}

void Tbb(benchmark::State& State, int32_t N, bool Gap) {
  std::vector<TSlot> Slots(static_cast<size_t>(N));
  tbb::task_arena Arena(N);
  Measure(State, Gap, [&] {
    Arena.execute([&] {
      tbb::parallel_for(
          0, N, [&](int32_t i) { TrivialJob(&Slots[static_cast<size_t>(i)]); },
          tbb::simple_partitioner());
    });
  });
}

void Register(const std::string& Name, int32_t N, bool Gap,
              void (*Body)(benchmark::State&, int32_t, bool)) {
  auto* Bench = benchmark::RegisterBenchmark(
      (Name + "/N:" + std::to_string(N) + (Gap ? "/gap:16ms" : "/gap:0")).c_str(),
      [=](benchmark::State& State) { Body(State, N, Gap); });
  Bench->UseManualTime()->Unit(benchmark::kMicrosecond);
  if (Gap) Bench->Iterations(GapIterations);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto Cpus = static_cast<int32_t>(std::max<size_t>(ProcessAffinity().count(), 1));
  const std::set<int32_t> Sizes{1, 2, 8, Cpus};
  for (bool Gap : {false, true}) {
    for (int32_t N : Sizes) {
      Register("corebounce", N, Gap, [](benchmark::State& S, int32_t N, bool G) { CoreBounce(S, N, G, true); });
      if (Gap) Register("corebounce-ahead", N, Gap, CoreBounceAhead);
      Register("corebounce-nopin", N, Gap,
               [](benchmark::State& S, int32_t N, bool G) { CoreBounce(S, N, G, false); });
      Register("openmp", N, Gap, OpenMP);
      Register("tbb", N, Gap, Tbb);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
