// The pixman baseline: the recorded frame replayed as pixman_fill and
// PIXMAN_OP_ADD composites of a8r8g8b8 images (an exact per-byte saturating
// add of all four bytes, as ours). Banded, each band has its own pixman
// images, so the workers share no pixman object.
#include "uBenchEngines.h"
#include "scene/uSceneSprites.h"

#include "multicore/uMultiCore.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct TPixmanUnref {
  void operator()(pixman_image_t* Image) const { pixman_image_unref(Image); }
};
using TPixmanImage = std::unique_ptr<pixman_image_t, TPixmanUnref>;

int32_t StrideBytes(const THogeBitmap& Bitmap) {
  const uint32_t* const* Rows = Bitmap.Rows();
  return Bitmap.Height() > 1 ? int32_t((Rows[1] - Rows[0]) * 4) : Bitmap.Width() * 4;
}

// Rows FirstRow .. EndRow-1 of Bitmap as a pixman image (sharing the pixels).
TPixmanImage Wrap(const THogeBitmap& Bitmap, int32_t FirstRow, int32_t EndRow) {
  return TPixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, Bitmap.Width(), EndRow - FirstRow,
                                               Bitmap.Rows()[FirstRow], StrideBytes(Bitmap)));
}

// One band's own pixman images: its rows of the picture and every sprite.
struct TPixmanBand {
  const THogeRenderLog* Log = nullptr;
  int32_t FirstRow = 0;
  int32_t EndRow = 0;
  THogeBitmap* Picture = nullptr;
  TPixmanImage Target;
  std::vector<std::pair<const THogeBitmap*, TPixmanImage>> Sprites;

  pixman_image_t* SpriteImage(const THogeBitmap* Sprite) const {
    for (const auto& [Bitmap, Image] : Sprites)
      if (Bitmap == Sprite)
        return Image.get();
    return nullptr;
  }
};

void ReplayBand(void* Data) {
  const TPixmanBand& Band = *static_cast<const TPixmanBand*>(Data);
  const THogeRenderCommand* const Items = Band.Log->Items();
  const int32_t Count = Band.Log->Count();
  const int32_t Width = Band.Picture->Width();
  const int32_t Height = Band.EndRow - Band.FirstRow;
  uint32_t* const Bits = Band.Picture->Rows()[Band.FirstRow];
  const int32_t StrideWords = StrideBytes(*Band.Picture) / 4;
  for (int32_t i = 0; i < Count; ++i) {
    const THogeRenderCommand& Command = Items[i];
    if (Command.Kind == HogeCommandFill) {
      pixman_fill(Bits, StrideWords, 32, 0, 0, Width, Height, Command.Color);
    } else if (Command.Kind == HogeCommandSprite && Command.Bitmap != nullptr) {
      pixman_image_t* const Sprite = Band.SpriteImage(Command.Bitmap);
      if (Sprite != nullptr)
        pixman_image_composite32(PIXMAN_OP_ADD, Sprite, nullptr, Band.Target.get(), 0, 0, 0, 0, Command.X,
                                 Command.Y - Band.FirstRow, Command.Bitmap->Width(), Command.Bitmap->Height());
    }
  }
}

class TPixmanEngine final : public TBenchEngine {
public:
  TPixmanEngine(const TSceneSprites& Sprites, int32_t Bands, TMultiCoreThreadManager* Workers)
      : FSprites(Sprites),
        FWorkers(Bands > 0 ? Workers : nullptr),
        FBandCount(std::clamp(Bands, 1, THogeRender::MaxBands)) {}

  void Render(THogeRender& Frame) override {
    Prepare(Frame);
    TMultiCoreThreadManager* const Manager = FWorkers;
    if (Manager == nullptr) {
      for (int32_t i = 0; i < FBandCount; ++i)
        ReplayBand(&FBands[size_t(i)]);
      return;
    }
    // The same hand-over as corebounce's own Render: one job per band.
    Manager->Reset();
    for (int32_t i = 0; i < FBandCount; ++i)
      Manager->AddJob(ReplayBand, &FBands[size_t(i)], -1, 1);
    Manager->Dispatch(false);
    Manager->WaitAll(0);
  }
  const THogeBitmap& Picture() const override { return FPicture; }

private:
  // Builds the picture and the bands' images on the first frame.
  void Prepare(THogeRender& Frame) {
    const THogeBitmap& Model = Frame.Target();
    if (FPicture.Width() != Model.Width() || FPicture.Height() != Model.Height() || !FBands[0].Target) {
      FPicture.SetSize(Model.Width(), Model.Height());
      const int32_t H = FPicture.Height();
      for (int32_t i = 0; i < FBandCount; ++i) {
        TPixmanBand& Band = FBands[size_t(i)];
        Band.FirstRow = THogeRender::BandStart(i, FBandCount, H);
        Band.EndRow = THogeRender::BandStart(i + 1, FBandCount, H);
        Band.Picture = &FPicture;
        Band.Target = Wrap(FPicture, Band.FirstRow, Band.EndRow);
        Band.Sprites.clear();
        for (int32_t k = 0; k < SceneImageCount; ++k) {
          const THogeBitmap* Sprite = FSprites.Image(k);
          Band.Sprites.emplace_back(Sprite, Wrap(*Sprite, 0, Sprite->Height()));
        }
      }
    }
    for (int32_t i = 0; i < FBandCount; ++i)
      FBands[size_t(i)].Log = &Frame.Log();
  }

  const TSceneSprites& FSprites;
  TMultiCoreThreadManager* FWorkers;  // null: every band on the calling thread
  int32_t FBandCount;
  THogeBitmap FPicture;
  std::array<TPixmanBand, THogeRender::MaxBands> FBands;
};

}  // namespace

std::unique_ptr<TBenchEngine> MakePixmanEngine(const TSceneSprites& Sprites, int32_t Bands,
                                               TMultiCoreThreadManager* Workers) {
  return std::make_unique<TPixmanEngine>(Sprites, Bands, Workers);
}

const char* PixmanVersion() { return pixman_version_string(); }
