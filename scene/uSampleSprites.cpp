#include "scene/uSampleSprites.h"

#include "render/uBitmap.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr double Centre = (SampleSpriteSide - 1) / 2.0;

using TShader = QRgb (*)(int X, int Y);

// Red, green and blue scaled by Amount (0 .. 1).
QRgb Scaled(int R, int G, int B, double Amount) {
  Amount = std::clamp(Amount, 0.0, 1.0);
  return qRgb(int(std::lround(R * Amount)), int(std::lround(G * Amount)),
              int(std::lround(B * Amount)));
}

double Distance(int X, int Y) { return std::hypot(X - Centre, Y - Centre); }

// Anti-aliased line coverage of a pixel whose centre lies Offset from the
// middle of a line HalfWidth wide.
double LineCoverage(double Offset, double HalfWidth) {
  return std::clamp(HalfWidth + 0.5 - std::abs(Offset), 0.0, 1.0);
}

QRgb Ring(int X, int Y) {
  return Scaled(60, 140, 230, LineCoverage(Distance(X, Y) - 26.0, 1.25));
}

QRgb SquareOutline(int X, int Y) {
  // Distance to the square's outline, measured along the nearer axis.
  const double Edge = 25.0;
  const double Offset = std::max(std::abs(X - Centre), std::abs(Y - Centre)) - Edge;
  return Scaled(170, 110, 40, LineCoverage(Offset, 1.25));
}

QRgb Glow(int X, int Y) {
  const double Falloff = std::max(0.0, 1.0 - Distance(X, Y) / 31.5);
  return Scaled(50, 48, 84, Falloff * Falloff);
}

QRgb Spiral(int X, int Y) {
  const double Radius = Distance(X, Y);
  const double Fade = std::max(0.0, 1.0 - Radius / 31.5);
  // Three arms that wind outwards; the colour runs round the wheel with the radius.
  const double Angle = std::atan2(Y - Centre, X - Centre) + Radius * 0.16;
  const double Arm = std::pow(0.5 + 0.5 * std::cos(3.0 * Angle), 4.0);
  const double Core = std::max(0.0, 1.0 - Radius / 5.0);
  const QColor Hue = QColor::fromHsvF(float(std::fmod(Radius / 26.0, 1.0)), 0.85f, 1.0f);
  const double Amount = std::min(1.0, Arm * std::sqrt(Fade) + Core) * 0.55;
  return Scaled(Hue.red(), Hue.green(), Hue.blue(), Amount);
}

QImage Shade(TShader Shader) {
  QImage Image(SampleSpriteSide, SampleSpriteSide, QImage::Format_RGB32);
  for (int Y = 0; Y < SampleSpriteSide; ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < SampleSpriteSide; ++X)
      Row[X] = Shader(X, Y);
  }
  return Image;
}

// Scattered pixels of random hue inside the sprite's circle. A fixed seed and
// the engine's raw output make the picture the same on every build.
QImage Noise() {
  QImage Image(SampleSpriteSide, SampleSpriteSide, QImage::Format_RGB32);
  Image.fill(qRgb(0, 0, 0));
  std::mt19937 Engine(20240601u);
  for (int Y = 0; Y < SampleSpriteSide; ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < SampleSpriteSide; ++X) {
      const uint32_t Draw = Engine();
      const bool Lit = (Draw & 0xFF) < 36 && Distance(X, Y) < 31.5;  // about one in seven
      if (!Lit)
        continue;
      const float Hue = float((Draw >> 8) & 0xFFF) / 4096.0f;
      const float Value = 0.45f + 0.4f * float((Draw >> 20) & 0xFF) / 255.0f;
      Row[X] = QColor::fromHsvF(Hue, 0.9f, Value).rgb();
    }
  }
  return Image;
}

}  // namespace

QImage SampleSprite(int Index) {
  switch (Index) {
  case 0: return Shade(Ring);
  case 1: return Shade(SquareOutline);
  case 2: return Shade(Glow);
  case 3: return Noise();
  case 4: return Shade(Spiral);
  default: return {};
  }
}

QString SampleSpriteFileName(int Index) { return QStringLiteral("Image%1.bmp").arg(Index); }

bool LoadSampleSprite(int Index, THogeBitmap& Bitmap) {
  const QImage Image = SampleSprite(Index);
  if (Image.isNull() || !Bitmap.SetSize(Image.width(), Image.height()))
    return false;
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* Source = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    uint32_t* Row = Bitmap.Rows()[Y];
    for (int X = 0; X < Image.width(); ++X)
      Row[X] = Source[X] & 0x00FFFFFFu;  // a loaded file's fourth byte is 0
  }
  return true;
}

bool WriteSampleSprites(const QString& Dir, bool Overwrite, QString* Error, QStringList* Kept) {
  auto Fail = [Error](const QString& Why) {
    if (Error != nullptr)
      *Error = Why;
    return false;
  };
  if (!QDir().mkpath(Dir))
    return Fail(QStringLiteral("cannot create the folder %1").arg(Dir));
  for (int i = 0; i < SampleSpriteCount; ++i) {
    const QString Path = QDir(Dir).filePath(SampleSpriteFileName(i));
    if (!Overwrite && QFileInfo::exists(Path)) {
      if (Kept != nullptr)
        Kept->append(Path);
      continue;
    }
    // Written aside and renamed, so a failed write leaves the old file whole.
    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly) || !SampleSprite(i).save(&File, "BMP") || !File.commit())
      return Fail(QStringLiteral("cannot write %1: %2").arg(Path, File.errorString()));
  }
  return true;
}
