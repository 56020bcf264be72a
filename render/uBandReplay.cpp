#include "render/uBandReplay.h"

#include "render/uAddClip.h"
#include "render/uKernels.h"

#include <algorithm>

// Why the replay may leave the log's order:
// - A fill writes every pixel of the band, so nothing recorded before the
//   band's last fill can show: replay starts there.
// - Between fills only sprites are added, and per-byte saturating addition
//   of non-negative values is order-free: min(255, min(255, d + a) + b) is
//   min(255, d + a + b) either way. Sprites may therefore be added strip by
//   strip, each strip receiving its fill and then all its sprites while its
//   rows are in the cache, and the picture is the same byte for byte.

namespace {

// Sprites gathered per pass; a longer log takes several passes, each adding
// onto the last (order-free, see above). Small enough for a worker's stack.
constexpr int32_t PassCapacity = 1024;
// Strips are StripRows tall (uKernels.h); a very tall band uses taller
// strips so the strip table stays small.
constexpr int32_t MaxStrips = 256;

struct TBand {
  THogeBitmap& Target;
  int32_t First, End;  // clipped to the target, First < End
  int32_t StripHeight;
  int32_t Strips;
};

// Clips the sprite of Command to the band; false when nothing of it shows.
bool ClipSprite(const THogeRenderCommand& Command, const TBand& Band, TStripSprite& Out) {
  const THogeBitmap* const Source = Command.Bitmap;
  if (Command.Kind != HogeCommandSprite || Source == nullptr)
    return false;
  TAddClip Clip;
  if (!ClipAdd(Command.X, Command.Y, Source->Width(), Source->Height(), Band.Target.Width(),
               Band.Target.Height(), Band.First, Band.End, Clip))
    return false;
  Out = TStripSprite{Clip.Top, Clip.Bottom, Clip.Left, Clip.Right - Clip.Left, Clip.SourceX, Command.Y,
                    Source->Rows()};
  return true;
}

class TBandPass {
public:
  explicit TBandPass(const TBand& Band) : FBand(Band) {}

  // Takes the sprite of Command if it meets the band; true once the pass
  // is full and must be drawn before it takes more.
  bool Offer(const THogeRenderCommand& Command) {
    if (ClipSprite(Command, FBand, FSprites[FCount]))
      ++FCount;
    return FCount == PassCapacity;
  }
  bool Empty() const { return FCount == 0; }

  // Strip by strip: the fill (if any), then every gathered sprite's rows
  // within the strip, in one kernel call. The sprites meeting the strip are
  // kept side by side (copied, not indexed), so the kernel walks them in
  // order without a second look-up.
  void Draw(bool Fill, uint32_t Color) {
    SortByFirstStrip();
    FCount = 0;  // the sprites are in FSorted now: the pass takes new ones
    const TKernelTable& Kernels = ActiveKernelTable();
    uint32_t* const* const Rows = FBand.Target.Rows();
    const int32_t Width = FBand.Target.Width();
    int32_t Active = 0;
    for (int32_t s = 0; s < FBand.Strips; ++s) {
      const int32_t StripTop = FBand.First + s * FBand.StripHeight;
      const int32_t StripBottom = std::min(StripTop + FBand.StripHeight, FBand.End);
      if (Fill)
        for (int32_t r = StripTop; r < StripBottom; ++r)
          Kernels.FillRow(Rows[r], Color, Width);
      Active = int32_t(std::copy(FSorted + FStripStart[s], FSorted + FStripStart[s + 1], FActive + Active) - FActive);
      Kernels.AddStrip(Rows, StripTop, StripBottom, FActive, Active);
      int32_t Kept = 0;
      for (int32_t a = 0; a < Active; ++a)
        if (FActive[a].Bottom > StripBottom)
          FActive[Kept++] = FActive[a];
      Active = Kept;
    }
  }

private:
  // Counting sort of the gathered sprites by the strip of their top row,
  // into FSorted: each strip's newcomers lie side by side.
  void SortByFirstStrip() {
    std::fill(FStripStart, FStripStart + FBand.Strips + 1, 0);
    for (int32_t i = 0; i < FCount; ++i) {
      FFirstStrip[i] = StripOf(FSprites[i].Top);
      ++FStripStart[FFirstStrip[i] + 1];
    }
    for (int32_t s = 0; s < FBand.Strips; ++s)
      FStripStart[s + 1] += FStripStart[s];
    int32_t Next[MaxStrips];
    for (int32_t s = 0; s < FBand.Strips; ++s)
      Next[s] = FStripStart[s];
    for (int32_t i = 0; i < FCount; ++i)
      FSorted[Next[FFirstStrip[i]]++] = FSprites[i];
  }
  int32_t StripOf(int32_t Row) const { return (Row - FBand.First) / FBand.StripHeight; }

  const TBand& FBand;
  int32_t FCount = 0;
  TStripSprite FSprites[PassCapacity];
  int32_t FFirstStrip[PassCapacity];
  TStripSprite FSorted[PassCapacity];
  TStripSprite FActive[PassCapacity];
  int32_t FStripStart[MaxStrips + 1];
};

}  // namespace

void ReplayBand(const THogeRenderLog& Log, THogeBitmap& Target, int32_t FirstRow, int32_t EndRow) {
  const int32_t First = std::max(FirstRow, 0);
  const int32_t End = std::min(EndRow, Target.Height());
  if (First >= End)
    return;
  const THogeRenderCommand* const Items = Log.Items();
  const int32_t LastFill = Log.LastFill();

  const int32_t Height = End - First;
  const int32_t StripHeight = std::max(StripRows, (Height + MaxStrips - 1) / MaxStrips);
  const TBand Band{Target, First, End, StripHeight, (Height + StripHeight - 1) / StripHeight};
  TBandPass Pass(Band);
  bool Fill = LastFill >= 0;
  const uint32_t Color = Fill ? Items[LastFill].Color : 0;
  // Only the sprites the log filed near the band's rows, after its last
  // fill; their order does not matter (see above).
  Log.BandSprites(First, End, [&](int32_t i) {
    if (Pass.Offer(Items[i])) {
      Pass.Draw(Fill, Color);
      Fill = false;
    }
  });
  if (Fill || !Pass.Empty())
    Pass.Draw(Fill, Color);
}
