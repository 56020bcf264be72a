#pragma once
// The five sprite images of a scene, each with where it came from: the
// built-in samples, or Image0.bmp .. Image4.bmp from a folder.

#include "scene/uScene.h"
#include "render/uBitmap.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TSceneSprites {
public:
  TSceneSprites();  // five 16 x 16 fallbacks
  // The built-in sample sprites, as the sprite files would give them.
  void LoadSamples();
  // Image0.bmp .. Image4.bmp from Dir; an image that is missing or does not
  // load keeps the 16 x 16 fallback and adds a line to Warnings.
  void LoadFolder(const std::string& Dir, std::vector<std::string>& Warnings);

  THogeBitmap* Image(int32_t i) const { return FImages[size_t(i)].get(); }
  TSceneImages Images() const;
  const std::string& Source(int32_t i) const { return FSources[size_t(i)]; }  // where image i came from

private:
  std::array<std::unique_ptr<THogeBitmap>, SceneImageCount> FImages;
  std::array<std::string, SceneImageCount> FSources;
};

// True when Dir is a folder this process can list and read; else Why says why not.
bool FolderReadable(const std::string& Dir, std::string& Why);
