#include "load/uLoadScene.h"

#include "scene/uRandom.h"
#include "scene/uScenePixels.h"

#include <algorithm>

void TLoadSlot::RecordNext() {
  const size_t Next = size_t(1 - Current);
  Scene.Record(*Logs[Next]);
  BandPixels[Next].assign(size_t(std::max(Bands, 1)), 0);
  CountBandPixels(Logs[Next]->Log(), SceneWidth, SceneHeight, BandPixels[Next]);
}

TLoadScene::TLoadScene(const TLoadLayout& Layout, int32_t Level, int32_t Pattern, uint64_t Seed) {
  FSprites.LoadSamples();  // an image that fails keeps the 16 x 16 fallback
  RandSeed(Seed);
  for (const int32_t Bands : Layout.SlotBands) {
    auto Slot = std::make_unique<TLoadSlot>();
    Slot->Scene = TScene(FSprites.Images(), Level, Pattern);
    Slot->Bands = Bands;
    for (auto& Log : Slot->Logs)
      Log = std::make_unique<THogeRender>();
    Slot->Picture.SetSize(SceneWidth, SceneHeight);
    Slot->Check.SetSize(SceneWidth, SceneHeight);
    // The first frame; every later one is recorded by a worker.
    Slot->Current = 1;
    Slot->RecordNext();
    Slot->Current = 0;
    FObjects += Slot->Scene.Objects();
    FSlots.push_back(std::move(Slot));
  }
}
