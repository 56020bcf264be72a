#pragma once
// The five sample sprites, generated in memory: a ring, a square outline,
// a soft glow, scattered coloured noise and a colourful spiral, each 64 x 64
// on black. They are dim on purpose: the scene adds up to 2,000 of them with
// saturation, so bright sprites would turn the picture white.

#include "scene/uScene.h"

#include <QImage>
#include <QString>
#include <QStringList>

class THogeBitmap;

constexpr int SampleSpriteCount = SceneImageCount;  // one for each of a scene's images
constexpr int SampleSpriteSide = 64;

// Sprite Index (0 .. 4) as a Format_RGB32 image; a null image for any other index.
QImage SampleSprite(int Index);
// The file name the program loads sprite Index from: "Image0.bmp" .. "Image4.bmp".
QString SampleSpriteFileName(int Index);
// Sprite Index as a surface, exactly as LoadFromFile would give it from the
// written file; false (surface unchanged) for a bad index.
bool LoadSampleSprite(int Index, THogeBitmap& Bitmap);
// Writes Image0.bmp .. Image4.bmp into Dir, creating Dir if needed. A file
// that exists already is the user's and is kept (and listed in Kept) unless
// Overwrite is set. On failure returns false and says why in Error.
bool WriteSampleSprites(const QString& Dir, bool Overwrite = false, QString* Error = nullptr,
                        QStringList* Kept = nullptr);
