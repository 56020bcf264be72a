/*
 * Builds a repeatable sprite scene and counts the pixels its recorded frames add. The sprite set
 * owns the bitmaps and the scene passes plain pointers to them into its object pool, so keep the
 * set alive as long as the scene.
 */
#include "scene/uBenchScene.h"

#include "report/uReportText.h"

#include "scene/uRandom.h"
#include "scene/uSampleSprites.h"
#include "render/uAddClip.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>

TBenchSprites::TBenchSprites() {
  for (auto& Image : FImages)
    Image = std::make_unique<THogeBitmap>();
  // Every label starts as the fallback and changes only after a successful load, so it matches the
  // image even when loading stops short.
  FSources.fill("16 x 16 fallback");
}

void TBenchSprites::LoadSamples() {
  for (int32_t i = 0; i < BenchImageCount; ++i)
    if (LoadSampleSprite(i, *FImages[size_t(i)]))
      FSources[size_t(i)] = Cat("built-in sample ", std::to_string(i));
}

void TBenchSprites::LoadFolder(const std::string& Dir, std::vector<std::string>& Warnings) {
  const QDir Folder(QString::fromStdString(Dir));
  for (int32_t i = 0; i < BenchImageCount; ++i) {
    const QString Path = Folder.filePath(SampleSpriteFileName(i));
    const std::string Name = Path.toStdString();
    if (!QFileInfo::exists(Path))
      Warnings.push_back(Cat(Name, " is missing; using the 16 x 16 fallback"));
    else if (!FImages[size_t(i)]->LoadFromFile(Path))
      Warnings.push_back(Cat(Name, " is not a readable BMP image; using the 16 x 16 fallback"));
    else
      FSources[size_t(i)] = Name;
  }
}

bool FolderReadable(const std::string& Dir, std::string& Why) {
  const QFileInfo Info(QString::fromStdString(Dir));
  if (!Info.exists())
    Why = "no such folder";
  else if (!Info.isDir())
    Why = "not a folder";
  else if (!Info.isReadable() || !Info.isExecutable())
    Why = "permission denied";
  else
    return true;
  return false;
}

TBenchScene::TBenchScene(const TBenchSprites& Sprites, int32_t Level, int32_t Pattern, uint64_t Seed) {
  // Must precede the pool: objects take their starting positions and steps from this process-wide
  // generator.
  RandSeed(Seed);
  TSceneImages Images{};
  for (int32_t i = 0; i < BenchImageCount; ++i)
    Images[size_t(i)] = Sprites.Image(i);
  FObjects = CreateObjectPool(Level, Pattern, Images);
}

void TBenchScene::Record(THogeRender& Render) {
  Render.Clear();
  RecordObjects(Render, FObjects);
}

// Overlapping sprites count in full each time. A 64 x 64 sprite at X -16, otherwise inside the
// target, adds 48 x 64 = 3072.
int64_t AddedPixels(const THogeRenderLog& Log, int32_t Width, int32_t Height) {
  int64_t Pixels = 0;
  for (int32_t i = 0; i < Log.Count(); ++i) {
    const THogeRenderCommand& Command = Log.Items()[i];
    if (Command.Kind != HogeCommandSprite || Command.Bitmap == nullptr)
      continue;
    TAddClip Clip;
    if (ClipAdd(Command.X, Command.Y, Command.Bitmap->Width(), Command.Bitmap->Height(), Width, Height, 0, Height,
                Clip))
      Pixels += int64_t(Clip.Right - Clip.Left) * (Clip.Bottom - Clip.Top);
  }
  return Pixels;
}
