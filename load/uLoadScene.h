#pragma once
// The pictures of a load run: one scene of the window's kind per slot, each
// with two command logs (the workers render one while the slot's recorder
// records the next frame into the other) and two pictures (the owners'
// bands, and the same bands rendered again by the checking workers). A
// scene may instead be given its frames (the window's, after each of its
// frames): then it has no sprites of its own and nobody records.

#include "load/uLoadPlan.h"

#include "scene/uScene.h"
#include "scene/uSceneSprites.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct TLoadSlot {
  TScene Scene;
  std::array<std::unique_ptr<THogeRender>, 2> Logs;
  std::array<std::vector<int64_t>, 2> BandPixels;  // sprite pixels each band of that log adds
  THogeBitmap Picture;
  THogeBitmap Check;
  int32_t Bands = 1;
  int32_t Current = 0;  // the log this batch renders; written between batches only

  const THogeRenderLog& Log() const { return Logs[size_t(Current)]->Log(); }
  int32_t FirstRow(int32_t Band) const { return THogeRender::BandStart(Band, Bands, SceneHeight); }
  int32_t EndRow(int32_t Band) const { return THogeRender::BandStart(Band + 1, Bands, SceneHeight); }
  // Records the scene's next frame into the log not being rendered.
  void RecordNext();
  // Makes Frame's commands the ones the next batch renders (copied: the
  // giver may record its next frame while the batch runs).
  void Show(const THogeRenderLog& Frame);
};

class TLoadScene {
public:
  // The five sample sprites; the pools are built one after another from a
  // generator seeded with Seed, so a run is the same every time.
  TLoadScene(const TLoadLayout& Layout, int32_t Level, int32_t Pattern, uint64_t Seed);
  // A scene whose frames are given (Show): the layout's pictures, no sprites.
  explicit TLoadScene(const TLoadLayout& Layout);

  // Every slot renders Frame next; its sprite images must outlive the batch.
  void Show(const THogeRenderLog& Frame);

  int32_t Slots() const { return int32_t(FSlots.size()); }
  TLoadSlot& Slot(int32_t i) { return *FSlots[size_t(i)]; }
  int32_t Objects() const { return FObjects; }

private:
  TLoadSlot& AddSlot(int32_t Bands);

  TSceneSprites FSprites;
  std::vector<std::unique_ptr<TLoadSlot>> FSlots;
  int32_t FObjects = 0;
};
