#pragma once
// The frame's command log and the banded renderer: the main thread records
// fills and sprites, Render cuts the target into horizontal bands and every
// worker of the thread manager it is given replays the whole log for its own
// rows.

#include "render/uBitmap.h"

#include <array>
#include <cstdint>
#include <memory>

class TMultiCoreThreadManager;

#pragma pack(push, 1)
// One recorded command. Packed so the log stays compact; every command
// starts all-zero and a recording call sets only Kind and its own fields.
struct THogeRenderCommand {
  uint8_t Kind = 0;  // 0 = fill, 1 = sprite; anything else is skipped
  int32_t X = 0;     // sprite: column of the image's left edge
  int32_t Y = 0;     // sprite: row of the image's top edge
  THogeBitmap* Bitmap = nullptr;  // sprite: the image, not owned, may be null
  uint32_t Color = 0;             // fill: the pixel every row of the band receives
};
#pragma pack(pop)
static_assert(sizeof(THogeRenderCommand) == 1 + 4 + 4 + sizeof(void*) + 4, "no gaps in a command");

enum : uint8_t { HogeCommandFill = 0, HogeCommandSprite = 1 };

// A fixed table of commands, allocated once. A full log drops what it is
// offered and keeps its count at the capacity.
class THogeRenderLog {
public:
  explicit THogeRenderLog(int32_t Capacity);  // a negative capacity is taken as 0
  virtual ~THogeRenderLog();
  THogeRenderLog(const THogeRenderLog&) = delete;
  THogeRenderLog& operator=(const THogeRenderLog&) = delete;

  void Clear() { FCount = 0; }
  void Add(const THogeRenderCommand& Command) {
    if (FCount < FCapacity)
      FItems[FCount++] = Command;
  }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const THogeRenderCommand* Items() const { return FItems.get(); }

private:
  int32_t FCapacity;
  int32_t FCount = 0;
  std::unique_ptr<THogeRenderCommand[]> FItems;
};

// One band job's argument: replay Log into rows FirstRow .. EndRow-1 of Target.
struct THogeRenderBand {
  const THogeRenderLog* Log;
  int32_t FirstRow;
  int32_t EndRow;
  THogeBitmap* Target;
};

// The job procedure; Data is a THogeRenderBand*.
void RenderBand(void* Data);

class THogeRender {
public:
  static constexpr int32_t LogCapacity = 2048;
  static constexpr int32_t MaxBands = 16;

  THogeRender();
  virtual ~THogeRender();
  THogeRender(const THogeRender&) = delete;
  THogeRender& operator=(const THogeRender&) = delete;

  bool SetSize(int32_t W, int32_t H) { return FTarget.SetSize(W, H); }
  void Clear() { FLog.Clear(); }
  void AddClear(uint32_t Color);
  void AddSprite(int32_t X, int32_t Y, THogeBitmap* Bitmap);
  // Draws the recorded frame with every worker of Workers, at most MaxBands
  // of them; with no workers (null or none started), as one band on this
  // thread. The caller owns Workers and keeps it for the call (the window
  // passes its MultiCore).
  void Render(TMultiCoreThreadManager* Workers);

  THogeBitmap& Target() { return FTarget; }
  const THogeBitmap& Target() const { return FTarget; }
  const THogeRenderLog& Log() const { return FLog; }
  THogeRenderLog& Log() { return FLog; }  // for recording raw commands

  // The bands of the last Render.
  int32_t BandCount() const { return FBandCount; }
  const THogeRenderBand& Band(int32_t i) const { return FBands[size_t(i)]; }

  // First row of band i when Height rows are cut into N bands (i = N gives Height).
  static int32_t BandStart(int32_t i, int32_t N, int32_t Height) {
    return int32_t(int64_t(i) * Height / N);
  }

private:
  THogeRenderBand MakeBand(int32_t i, int32_t N);

  THogeRenderLog FLog{LogCapacity};
  THogeBitmap FTarget;
  std::array<THogeRenderBand, MaxBands> FBands{};
  int32_t FBandCount = 0;
};
