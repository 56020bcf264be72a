#include "render/uRender.h"

#include "multicore/uMultiCore.h"

#include <algorithm>

THogeRenderLog::THogeRenderLog(int32_t Capacity)
    : FCapacity(std::max(Capacity, 0)), FItems(new THogeRenderCommand[size_t(FCapacity)]) {}

THogeRenderLog::~THogeRenderLog() = default;

namespace {

// Whether a sprite can touch rows FirstRow .. EndRow-1 of Target at all.
// Every band walks the whole log, so sprites of other bands must cost little.
bool SpriteMeetsBand(int32_t X, int32_t Y, const THogeBitmap& Sprite, int32_t FirstRow, int32_t EndRow,
                     int32_t TargetWidth) {
  return Y < EndRow && int64_t(Y) + Sprite.Height() > FirstRow && X < TargetWidth &&
         int64_t(X) + Sprite.Width() > 0;
}

}  // namespace

void RenderBand(void* Data) {
  const THogeRenderBand& Band = *static_cast<const THogeRenderBand*>(Data);
  THogeBitmap& Target = *Band.Target;
  const int32_t FirstRow = Band.FirstRow;
  const int32_t EndRow = Band.EndRow;
  const int32_t TargetWidth = Target.Width();
  const THogeRenderCommand* const Items = Band.Log->Items();
  const int32_t Count = Band.Log->Count();

  for (int32_t i = 0; i < Count; ++i) {
    const THogeRenderCommand& Command = Items[i];
    switch (Command.Kind) {
      case HogeCommandFill:
        Target.FillRows(Command.Color, FirstRow, EndRow);
        break;
      case HogeCommandSprite: {
        const THogeBitmap* const Sprite = Command.Bitmap;
        const int32_t X = Command.X;
        const int32_t Y = Command.Y;
        if (Sprite != nullptr && SpriteMeetsBand(X, Y, *Sprite, FirstRow, EndRow, TargetWidth))
          Target.DrawAdd(X, Y, Sprite, FirstRow, EndRow);
        break;
      }
      default:
        break;
    }
  }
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
  return THogeRenderBand{&FLog, BandStart(i, N, H), BandStart(i + 1, N, H), &FTarget};
}

void THogeRender::Render() {
  TMultiCoreThreadManager* const Manager = MultiCore;
  if (Manager == nullptr || Manager->ThreadCount() < 1) {
    // No workers to hand the frame to: draw it here, as one band.
    FBandCount = 1;
    FBands[0] = MakeBand(0, 1);
    RenderBand(&FBands[0]);
    return;
  }

  Manager->Reset();
  // The band table has MaxBands entries; further workers stay idle.
  const int32_t N = std::min(Manager->ThreadCount(), MaxBands);
  FBandCount = N;
  for (int32_t i = 0; i < N; ++i) {
    FBands[size_t(i)] = MakeBand(i, N);
    Manager->AddJob(RenderBand, &FBands[size_t(i)], -1, 1);
  }
  // A manager with fewer job slots than bands drops the last ones; draw
  // those here while the workers run, so no rows are left stale.
  const int32_t Queued = std::clamp(Manager->JobCount(), 0, N);
  Manager->Dispatch(false);
  for (int32_t i = Queued; i < N; ++i)
    RenderBand(&FBands[size_t(i)]);
  Manager->WaitAll(0);
}
