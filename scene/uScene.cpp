#include "scene/uScene.h"

#include "scene/uRandom.h"

#include <algorithm>

int32_t ObjectCountOfLevel(int32_t Level) { return std::clamp(Level, 0, MaxLevel) * ObjectsPerLevel; }

TScene::TScene(const TSceneImages& Images, int32_t Level, int32_t Pattern) {
  const int32_t Count = ObjectCountOfLevel(Level);
  const int32_t Chosen = std::clamp(Pattern, 0, MixedPattern);
  FObjects.reserve(size_t(Count));
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t Image = Chosen == MixedPattern ? Random(SceneImageCount) : Chosen;
    FObjects.push_back(std::make_unique<THogeObject>(Images[size_t(Image)]));
  }
}

void TScene::Record(THogeRender& Render) {
  Render.Clear();
  Render.AddClear(OpaqueBlack);
  for (const auto& Object : FObjects) {
    Object->Move();
    Object->Draw(Render);
  }
}
