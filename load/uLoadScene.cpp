/*
 * Fills the slots that a load run renders, each holding two command logs of which Current names
 * the one to render. A slot's frames come either from its own scene through RecordNext, which
 * writes to the other log, or from outside through Show, which overwrites the current one. Both
 * then recount the sprite pixels of each band, so the counts stay in step with the log they belong
 * to.
 */
#include "load/uLoadScene.h"

#include "scene/uRandom.h"
#include "scene/uScenePixels.h"

#include <algorithm>

namespace {

void CountSlotPixels(const THogeRenderLog& Log, int32_t Bands, std::vector<int64_t>& Out) {
  Out.assign(size_t(std::max(Bands, 1)), 0);
  CountBandPixels(Log, SceneWidth, SceneHeight, Out);
}

}  // namespace

void TLoadSlot::RecordNext() {
  const size_t Next = size_t(1 - Current);
  Scene.Record(*Logs[Next]);
  CountSlotPixels(Logs[Next]->Log(), Bands, BandPixels[Next]);
}

void TLoadSlot::Show(const THogeRenderLog& Frame) {
  THogeRenderLog& Log = Logs[size_t(Current)]->Log();
  Log.Clear();
  for (int32_t i = 0; i < Frame.Count(); ++i)
    Log.Add(Frame.Items()[i]);
  CountSlotPixels(Log, Bands, BandPixels[size_t(Current)]);
}

TLoadScene::TLoadScene(const TLoadLayout& Layout, int32_t Level, int32_t Pattern, uint64_t Seed) {
  FSprites.LoadSamples();  // an image that fails keeps the 16 x 16 fallback
  RandSeed(Seed);
  for (const int32_t Bands : Layout.SlotBands) {
    TLoadSlot& Slot = AddSlot(Bands);
    Slot.Scene = TScene(FSprites.Images(), Level, Pattern);
    // The first frame; every later one is recorded by a worker.
    Slot.Current = 1;
    // RecordNext writes to the log that Current does not name, so with Current at 1 the first
    // frame lands in log 0, which the reset to 0 then makes the one to render.
    Slot.RecordNext();
    Slot.Current = 0;
    FObjects += Slot.Scene.Objects();
  }
}

TLoadScene::TLoadScene(const TLoadLayout& Layout) {
  for (const int32_t Bands : Layout.SlotBands)
    AddSlot(Bands);
}

TLoadSlot& TLoadScene::AddSlot(int32_t Bands) {
  auto Slot = std::make_unique<TLoadSlot>();
  Slot->Bands = Bands;
  for (auto& Log : Slot->Logs)
    Log = std::make_unique<THogeRender>();
  Slot->Picture.SetSize(SceneWidth, SceneHeight);
  Slot->Check.SetSize(SceneWidth, SceneHeight);
  FSlots.push_back(std::move(Slot));
  return *FSlots.back();
}

void TLoadScene::Show(const THogeRenderLog& Frame) {
  for (const auto& Slot : FSlots)
    Slot->Show(Frame);
}
