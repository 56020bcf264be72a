#include "scene/uScenePixels.h"

#include "render/uAddClip.h"

#include <algorithm>

void CountBandPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height, std::span<int64_t> Bands) {
  std::fill(Bands.begin(), Bands.end(), 0);
  const int32_t Count = int32_t(Bands.size());
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand& Command = Log.Items()[i];
    TAddClip Clip;
    if (Command.Kind != HogeCommandSprite || Command.Bitmap == nullptr ||
        !ClipAdd(Command.X, Command.Y, Command.Bitmap->Width(), Command.Bitmap->Height(), Width, Height, 0, Height,
                 Clip))
      continue;
    // A sprite meets one band or a few neighbouring ones.
    for (int32_t Band = 0; Band < Count; ++Band) {
      const int32_t First = THogeRender::BandStart(Band, Count, Height);
      const int32_t End = THogeRender::BandStart(Band + 1, Count, Height);
      if (End <= Clip.Top)
        continue;
      if (First >= Clip.Bottom)
        break;
      const int32_t Rows = std::min(End, Clip.Bottom) - std::max(First, Clip.Top);
      Bands[size_t(Band)] += int64_t(Rows) * (Clip.Right - Clip.Left);
    }
  }
}

int64_t AddedPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height) {
  int64_t Whole = 0;
  CountBandPixels(Log, Width, Height, std::span<int64_t>(&Whole, 1));
  return Whole;
}
