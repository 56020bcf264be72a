#include "load/uLoadScene.h"

#include "scene/uRandom.h"
#include "scene/uSampleSprites.h"
#include "render/uAddClip.h"

#include <algorithm>

void TLoadSlot::RecordNext() {
  const size_t Next = size_t(1 - Current);
  Logs[Next]->Clear();
  RecordObjects(*Logs[Next], Pool);
  CountBandPixels(Logs[Next]->Log(), SceneWidth, SceneHeight, Bands, BandPixels[Next]);
}

TLoadScene::TLoadScene(const TLoadLayout& Layout, int32_t Level, int32_t Pattern, uint64_t Seed) {
  TSceneImages Images{};
  for (int32_t i = 0; i < SceneImageCount; ++i) {
    FImages[size_t(i)] = std::make_unique<THogeBitmap>();
    LoadSampleSprite(i, *FImages[size_t(i)]);  // keeps the 16 x 16 fallback if it fails
    Images[size_t(i)] = FImages[size_t(i)].get();
  }
  RandSeed(Seed);
  for (const int32_t Bands : Layout.SlotBands) {
    auto Slot = std::make_unique<TLoadSlot>();
    Slot->Pool = CreateObjectPool(Level, Pattern, Images);
    Slot->Bands = Bands;
    for (auto& Log : Slot->Logs)
      Log = std::make_unique<THogeRender>();
    Slot->Picture.SetSize(SceneWidth, SceneHeight);
    Slot->Check.SetSize(SceneWidth, SceneHeight);
    // The first frame; every later one is recorded by a worker.
    Slot->Current = 1;
    Slot->RecordNext();
    Slot->Current = 0;
    FObjects += int32_t(Slot->Pool.size());
    FSlots.push_back(std::move(Slot));
  }
}

void CountBandPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height, int32_t Bands, std::vector<int64_t>& Out) {
  Out.assign(size_t(std::max(Bands, 1)), 0);
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand& Command = Log.Items()[i];
    TAddClip Clip;
    if (Command.Kind != HogeCommandSprite || Command.Bitmap == nullptr ||
        !ClipAdd(Command.X, Command.Y, Command.Bitmap->Width(), Command.Bitmap->Height(), Width, Height, 0, Height,
                 Clip))
      continue;
    // A sprite meets one band or a few neighbouring ones.
    for (int32_t Band = 0; Band < int32_t(Out.size()); ++Band) {
      const int32_t First = THogeRender::BandStart(Band, int32_t(Out.size()), Height);
      const int32_t End = THogeRender::BandStart(Band + 1, int32_t(Out.size()), Height);
      if (End <= Clip.Top)
        continue;
      if (First >= Clip.Bottom)
        break;
      const int32_t Rows = std::min(End, Clip.Bottom) - std::max(First, Clip.Top);
      Out[size_t(Band)] += int64_t(Rows) * (Clip.Right - Clip.Left);
    }
  }
}
