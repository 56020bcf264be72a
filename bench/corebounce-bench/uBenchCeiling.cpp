#include "uBenchCeiling.h"

#include "multicore/uMultiCore.h"
#include "render/uBitmap.h"
#include "render/uKernels.h"
#include "scene/uScene.h"

#include "report/uReportStats.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// A strip of the window's picture as the band replay draws it, in L1.
constexpr int32_t StripPixels = StripRows * SceneWidth;
constexpr int32_t Passes = 4000;  // a few milliseconds per job, so the hand-over is a small part

struct alignas(64) TWork {
  std::vector<uint32_t> Dest = std::vector<uint32_t>(StripPixels, 0);
  std::vector<uint32_t> Source = std::vector<uint32_t>(StripPixels, 0x00010101u);
};

void RunWork(void* Data) {
  TWork& W = *static_cast<TWork*>(Data);
  for (int32_t p = 0; p < Passes; ++p) {
    THogeBitmap::AddRow(W.Dest.data(), 0, 0, W.Source.data(), StripPixels);
    // Keep the bytes from saturating, so every pass is the same work.
    if ((p & 63) == 63)
      std::fill(W.Dest.begin(), W.Dest.end(), 0u);
  }
}

}  // namespace

// One worker count's workers and their private work.
struct TMachineScalingProbe::TCrew {
  int32_t N;
  std::unique_ptr<TMultiCoreThreadManager> Manager;
  std::vector<std::unique_ptr<TWork>> Work;
  std::vector<double> Us;

  TCrew(int32_t Workers, bool Pin)
      : N(Workers), Manager(std::make_unique<TMultiCoreThreadManager>(Workers, MultiCoreJobCapacity, Pin)) {
    for (int32_t i = 0; i < N; ++i)
      Work.push_back(std::make_unique<TWork>());
  }
  void Batch(bool Timed) {
    const auto Start = std::chrono::steady_clock::now();
    Manager->Reset();
    for (int32_t i = 0; i < N; ++i)
      Manager->AddJob(RunWork, Work[size_t(i)].get(), -1, 1);
    Manager->Dispatch(false);
    Manager->WaitAll(0);
    if (Timed)
      Us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count());
  }
};

TMachineScalingProbe::TMachineScalingProbe(const std::vector<int32_t>& Threads, bool Pin) : FThreads(Threads) {
  FCrews.push_back(std::make_unique<TCrew>(1, Pin));
  for (const int32_t N : Threads)
    if (N > 1)
      FCrews.push_back(std::make_unique<TCrew>(UsableThreadCount(N), Pin));
  // The first batch warms the caches and starts the threads.
  for (auto& Crew : FCrews)
    Crew->Batch(false);
}

TMachineScalingProbe::~TMachineScalingProbe() = default;

void TMachineScalingProbe::Round() {
  for (auto& Crew : FCrews)
    Crew->Batch(true);
}

std::vector<TMachineScaling> TMachineScalingProbe::Scaling() const {
  const double One = Summarize(FCrews.front()->Us).Median;
  std::vector<TMachineScaling> Scaling;
  for (const int32_t N : FThreads) {
    double Us = One;
    for (const auto& Crew : FCrews)
      if (Crew->N == N)
        Us = Summarize(Crew->Us).Median;
    Scaling.push_back({N, Us > 0 ? One / Us : 0});
  }
  return Scaling;
}
