#include "scene/uScene.h"

#include "scene/uRandom.h"

#include <algorithm>

int32_t ObjectCountOfLevel(int32_t Level) { return std::clamp(Level, 0, MaxLevel) * ObjectsPerLevel; }

TObjectPool CreateObjectPool(int32_t Level, int32_t Pattern, const TSceneImages& Images) {
  const int32_t Count = ObjectCountOfLevel(Level);
  const int32_t Chosen = std::clamp(Pattern, 0, MixedPattern);
  TObjectPool Pool;
  Pool.reserve(size_t(Count));
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t Image = Chosen == MixedPattern ? Random(SceneImageCount) : Chosen;
    Pool.push_back(std::make_unique<THogeObject>(Images[size_t(Image)]));
  }
  return Pool;
}

void RecordObjects(THogeRender& Render, const TObjectPool& Pool) {
  Render.AddClear(OpaqueBlack);
  for (const auto& Object : Pool) {
    Object->Move();
    Object->Draw(Render);
  }
}
