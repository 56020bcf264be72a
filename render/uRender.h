#pragma once
// The frame's command log and the banded renderer: the main thread records
// fills and sprites, Render cuts the target into horizontal bands and every
// worker of the thread manager it is given replays the whole log for its own
// rows.

#include "render/uBitmap.h"

#include <algorithm>
#include <array>
#include <climits>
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
//
// As the commands are added, the log also files every sprite under the block
// of rows its top row falls in (BlockRows rows each; rows above the first
// block count as the first, rows past the last block as the last), and keeps
// the tallest image and the last fill, so that a band reads only the sprites
// that can meet it rather than the whole log (BandSprites). An image must
// therefore keep its height from its AddSprite until the frame is drawn.
class THogeRenderLog {
public:
  static constexpr int32_t BlockRows = 16;
  static constexpr int32_t Blocks = 64;

  explicit THogeRenderLog(int32_t Capacity);  // a negative capacity is taken as 0
  virtual ~THogeRenderLog();
  THogeRenderLog(const THogeRenderLog&) = delete;
  THogeRenderLog& operator=(const THogeRenderLog&) = delete;

  void Clear() {
    FCount = 0;
    FLastFill = -1;
    FTallest = 0;
    FHeads.fill(-1);
  }
  void Add(const THogeRenderCommand& Command) {
    if (FCount >= FCapacity)
      return;
    FItems[FCount] = Command;
    if (Command.Kind == HogeCommandFill) {
      FLastFill = FCount;
    } else if (Command.Kind == HogeCommandSprite && Command.Bitmap != nullptr) {
      const int32_t Block = BlockOf(Command.Y);
      FNext[FCount] = FHeads[size_t(Block)];
      FHeads[size_t(Block)] = FCount;
      if (Command.Bitmap->Height() > FTallest)
        FTallest = Command.Bitmap->Height();
    }
    ++FCount;
  }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const THogeRenderCommand* Items() const { return FItems.get(); }
  // The index of the last fill, -1 when there is none.
  int32_t LastFill() const { return FLastFill; }

  // Calls Visit(Index) for every sprite with an image recorded after the last
  // fill whose rows may meet rows First .. End-1 (a superset: the caller
  // clips), block by block, latest first within a block.
  template <typename TVisit>
  void BandSprites(int32_t First, int32_t End, TVisit&& Visit) const {
    if (First >= End)
      return;
    const int32_t Low = BlockOf(int32_t(std::max<int64_t>(int64_t(First) - FTallest + 1, INT32_MIN)));
    const int32_t High = BlockOf(End - 1);
    for (int32_t Block = Low; Block <= High; ++Block)
      for (int32_t i = FHeads[size_t(Block)]; i > FLastFill; i = FNext[i])
        Visit(i);
  }

private:
  static int32_t BlockOf(int32_t Row) {
    return Row < 0 ? 0 : std::min(Row / BlockRows, Blocks - 1);
  }

  int32_t FCapacity;
  int32_t FCount = 0;
  std::unique_ptr<THogeRenderCommand[]> FItems;
  // Each block's latest sprite, and each sprite's earlier one in its block
  // (-1 ends a list); a list is in falling order, so it stops at the last fill.
  std::unique_ptr<int32_t[]> FNext;
  std::array<int32_t, Blocks> FHeads;
  int32_t FLastFill = -1;
  int32_t FTallest = 0;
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

// When the bands of the last frame drawn through workers ran, so that a
// benchmark can tell the time a frame's bands waited to start from the time
// they worked.
struct THogeFrameTiming {
  bool Banded = false;        // false: no frame yet, or drawn on the caller's thread alone
  int64_t LastStartNs = 0;    // from the dispatch to the start of the band that started last
  int64_t LongestBandNs = 0;  // the longest band, from its start to its end
};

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
  const THogeRenderBand& Band(int32_t i) const { return FBands[size_t(i)].Band; }
  // When they ran; read after Render has returned, as the workers' writes
  // are only seen then.
  THogeFrameTiming LastTiming() const;

  // First row of band i when Height rows are cut into N bands (i = N gives Height).
  static int32_t BandStart(int32_t i, int32_t N, int32_t Height) {
    return int32_t(int64_t(i) * Height / N);
  }

private:
  THogeRenderBand MakeBand(int32_t i, int32_t N);

  THogeRenderLog FLog{LogCapacity};
  THogeBitmap FTarget;
  // A band and when it ran, each on its own cache line: its worker writes
  // the times as it starts and ends.
  struct alignas(64) TTimedBand {
    THogeRenderBand Band;
    int64_t StartNs;
    int64_t EndNs;
  };
  static void RenderTimedBand(void* Data);

  std::array<TTimedBand, MaxBands> FBands{};
  int32_t FBandCount = 0;
  int64_t FDispatchNs = 0;
  bool FBanded = false;
};
