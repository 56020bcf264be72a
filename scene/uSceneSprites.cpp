#include "scene/uSceneSprites.h"

#include "scene/uSampleSprites.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

TSceneSprites::TSceneSprites() {
  for (auto& Image : FImages)
    Image = std::make_unique<THogeBitmap>();
  FSources.fill("16 x 16 fallback");
}

void TSceneSprites::LoadSamples() {
  for (int32_t i = 0; i < SceneImageCount; ++i)
    if (LoadSampleSprite(i, *FImages[size_t(i)]))
      FSources[size_t(i)] = "built-in sample " + std::to_string(i);
}

void TSceneSprites::LoadFolder(const std::string& Dir, std::vector<std::string>& Warnings) {
  const QDir Folder(QString::fromStdString(Dir));
  for (int32_t i = 0; i < SceneImageCount; ++i) {
    const QString Path = Folder.filePath(SampleSpriteFileName(i));
    const std::string Name = Path.toStdString();
    if (!QFileInfo::exists(Path))
      Warnings.push_back(Name + " is missing; using the 16 x 16 fallback");
    else if (!FImages[size_t(i)]->LoadFromFile(Path))
      Warnings.push_back(Name + " is not a readable BMP image; using the 16 x 16 fallback");
    else
      FSources[size_t(i)] = Name;
  }
}

TSceneImages TSceneSprites::Images() const {
  TSceneImages Images{};
  for (int32_t i = 0; i < SceneImageCount; ++i)
    Images[size_t(i)] = FImages[size_t(i)].get();
  return Images;
}

bool FolderReadable(const std::string& Dir, std::string& Why) {
  const QFileInfo Info(QString::fromStdString(Dir));
  if (Info.filePath().contains(QChar::ReplacementCharacter))  // Qt read a name that is not UTF-8
    Why = "the name is not valid UTF-8 (use a UTF-8 name)";
  else if (!Info.exists())
    Why = "no such folder";
  else if (!Info.isDir())
    Why = "not a folder";
  else if (!Info.isReadable() || !Info.isExecutable())
    Why = "permission denied";
  else
    return true;
  return false;
}
