/*
 * Records fills and sprites as commands in a log, then replays that log into the target, split
 * into horizontal bands that worker threads draw side by side. Render either draws the whole
 * target on the calling thread or hands one band to each job. Banded frames also stamp each band's
 * start and end, which LastTiming reads afterwards.
 */
#include "render/uRender.h"

#include "multicore/uMultiCore.h"
#include "multicore/uStandby.h"
#include "render/uBandReplay.h"

#include <algorithm>

// A negative capacity counts as 0 and gives empty arrays.
THogeRenderLog::THogeRenderLog(int32_t Capacity)
    : FCapacity(std::max(Capacity, 0)),
      FItems(new THogeRenderCommand[size_t(FCapacity)]),
      FNext(new int32_t[size_t(FCapacity)]) {
  FHeads.fill(-1);
}

THogeRenderLog::~THogeRenderLog() = default;

void RenderBand(void* Data) {
  const THogeRenderBand& Band = *static_cast<const THogeRenderBand*>(Data);
  ReplayBand(*Band.Log, *Band.Target, Band.FirstRow, Band.EndRow);
}

void THogeRender::RenderTimedBand(void* Data) {
  auto& Timed = *static_cast<TTimedBand*>(Data);
  Timed.StartNs = StandbyClockNs();
  RenderBand(&Timed.Band);
  Timed.EndNs = StandbyClockNs();
}

THogeRender::THogeRender() = default;

THogeRender::~THogeRender() = default;

void THogeRender::AddClear(uint32_t Color) {
  THogeRenderCommand Command;
  Command.Kind = HogeCommandFill;
  Command.Color = Color;
  FLog.Add(Command);
}

void THogeRender::AddSprite(int32_t X, int32_t Y, THogeBitmap* Bitmap) {
  THogeRenderCommand Command;
  Command.Kind = HogeCommandSprite;
  Command.X = X;
  Command.Y = Y;
  Command.Bitmap = Bitmap;
  FLog.Add(Command);
}

THogeRenderBand THogeRender::MakeBand(int32_t i, int32_t N) {
  const int32_t H = FTarget.Height();
  // Band i ends at the value band i + 1 starts from, so neighbours leave no gap and share no row.
  return THogeRenderBand{&FLog, BandStart(i, N, H), BandStart(i + 1, N, H), &FTarget};
}

void THogeRender::Render(TMultiCoreThreadManager* const Manager) {
  if (Manager == nullptr || Manager->ThreadCount() < 1) {
    // No workers to hand the frame to: draw it here, as one band.
    FBandCount = 1;
    // This path stamps no times, so LastTiming must not read the band table.
    FBanded = false;
    FBands[0].Band = MakeBand(0, 1);
    RenderBand(&FBands[0].Band);
    return;
  }

  Manager->Reset();
  // The band table has MaxBands entries; further workers stay idle.
  const int32_t N = std::min(Manager->ThreadCount(), MaxBands);
  FBandCount = N;
  for (int32_t i = 0; i < N; ++i) {
    FBands[size_t(i)].Band = MakeBand(i, N);
    // The job keeps a pointer into FBands, so the entry must stay untouched until its band is
    // drawn.
    Manager->AddJob(RenderTimedBand, &FBands[size_t(i)], -1, 1);
  }
  // A manager with fewer job slots than bands drops the last ones; draw
  // those here while the workers run, so no rows are left stale.
  const int32_t Queued = std::clamp(Manager->JobCount(), 0, N);
  FBanded = true;
  // Taken before Dispatch, so a band's start offset includes the time its worker took to begin.
  FDispatchNs = StandbyClockNs();
  Manager->Dispatch(false);
  for (int32_t i = Queued; i < N; ++i)
    RenderTimedBand(&FBands[size_t(i)]);
  Manager->WaitAll(0);
}

THogeFrameTiming THogeRender::LastTiming() const {
  THogeFrameTiming Timing;
  Timing.Banded = FBanded;
  if (!FBanded)
    return Timing;
  for (int32_t i = 0; i < FBandCount; ++i) {
    const TTimedBand& Timed = FBands[size_t(i)];
    // The two maxima may come from different bands: with dispatch at 100, bands running 130 to 190
    // and 150 to 170 give a last start of 50 and a longest band of 60.
    Timing.LastStartNs = std::max(Timing.LastStartNs, Timed.StartNs - FDispatchNs);
    Timing.LongestBandNs = std::max(Timing.LongestBandNs, Timed.EndNs - Timed.StartNs);
  }
  return Timing;
}
