#pragma once
// The window's scene without the window: the five sprite images, the sprite
// pool of one level and pattern, and the frame's recording.

#include "scene/uHogeObject.h"
#include "scene/uScene.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t BenchImageCount = SceneImageCount;
constexpr int32_t BenchSceneWidth = SceneWidth;
constexpr int32_t BenchSceneHeight = SceneHeight;

class TBenchSprites {
public:
  TBenchSprites();
  // The built-in sample sprites, as the sprite files would give them.
  void LoadSamples();
  // Image0.bmp .. Image4.bmp from Dir; an image that is missing or does not
  // load keeps the 16 x 16 fallback and adds a line to Warnings.
  void LoadFolder(const std::string& Dir, std::vector<std::string>& Warnings);

  THogeBitmap* Image(int32_t i) const { return FImages[size_t(i)].get(); }
  std::string Source(int32_t i) const { return FSources[size_t(i)]; }  // where image i came from

private:
  std::array<std::unique_ptr<THogeBitmap>, BenchImageCount> FImages;
  std::array<std::string, BenchImageCount> FSources;
};

// True when Dir is a folder this process can list and read.
bool FolderReadable(const std::string& Dir, std::string& Why);

class TBenchScene {
public:
  // The pool of Level x 200 sprites, built as the window builds it, from a
  // generator seeded with Seed: two scenes with the same arguments replay
  // the same frames.
  TBenchScene(const TBenchSprites& Sprites, int32_t Level, int32_t Pattern, uint64_t Seed);

  // One frame's recording, the window's own: clear the log, the black fill,
  // then every sprite moves and records itself.
  void Record(THogeRender& Render);
  int32_t Objects() const { return int32_t(FObjects.size()); }

private:
  TObjectPool FObjects;
};

// Sprite pixels the log adds onto a Width x Height target (after clipping).
int64_t AddedPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height);
