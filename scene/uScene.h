#pragma once
// The load scene without a window: the sprite pool of one level and pattern,
// and one frame's recording. The window, the benchmarks and the load engine
// all draw this scene, so the figures they give are of the window's frames.

#include "scene/uHogeObject.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t SceneWidth = THogeObject::AreaWidth;  // the area the sprites bounce in
constexpr int32_t SceneHeight = THogeObject::AreaHeight;
constexpr int32_t SceneImageCount = 5;
constexpr int32_t ObjectsPerLevel = 200;
constexpr int32_t MaxLevel = 10;
constexpr int32_t MixedPattern = SceneImageCount;  // each object one of the images at random

// The frame's black fill. Its fourth byte is 0xFF: Format_RGB32 promises Qt
// that byte, and backing stores that keep alpha (Wayland's shared memory,
// any ARGB32_Premultiplied surface) copy it through, so a 0 would show black
// as transparent. Saturating addition keeps 0xFF whatever the sprites carry,
// so every presented pixel is opaque at no cost.
constexpr uint32_t OpaqueBlack = 0xFF000000u;

// The five sprite images a scene draws (not owned).
using TSceneImages = std::array<THogeBitmap*, SceneImageCount>;

// Objects of a level (clamped to 0 .. MaxLevel): 200 per level.
int32_t ObjectCountOfLevel(int32_t Level);

class TScene {
public:
  TScene() = default;  // no objects: every frame is black
  // Level x 200 new objects at random places, from the process's generator
  // (uRandom.h): seeded alike, two scenes replay the same frames. Pattern
  // 0 .. 4 gives every object that image; MixedPattern draws each object's
  // image at random, in pool order.
  TScene(const TSceneImages& Images, int32_t Level, int32_t Pattern);

  // One frame into Render's log: the log cleared, the black fill, then every
  // object in pool order moves one step and records its sprite.
  void Record(THogeRender& Render);

  int32_t Objects() const { return int32_t(FObjects.size()); }
  const THogeObject& Object(int32_t i) const { return *FObjects[size_t(i)]; }
  THogeObject& Object(int32_t i) { return *FObjects[size_t(i)]; }  // to move it on without recording

private:
  std::vector<std::unique_ptr<THogeObject>> FObjects;
};
