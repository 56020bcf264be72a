#pragma once
// What a window larger than its 800 x 600 picture must show: the target 1:1
// in the middle and opaque black around it. Shared by the offscreen window
// tests and the Wayland probe.

#include "app/uNaturalSize.h"
#include "render/uBitmap.h"

#include <QImage>
#include <QString>

// Empty when Shown (a grab of the whole client area, logical size) holds
// Target centred on black; else the first pixel that is wrong.
inline QString CentredPictureFault(const QImage& Grabbed, const THogeBitmap& Target) {
  const QImage Shown = Grabbed.convertToFormat(QImage::Format_RGB32);
  const QPoint Origin = CentredOrigin(QSize(Target.Width(), Target.Height()), Shown.size());
  for (int Y = 0; Y < Shown.height(); ++Y)
    for (int X = 0; X < Shown.width(); ++X) {
      const int TX = X - Origin.x();
      const int TY = Y - Origin.y();
      const bool Inside = TX >= 0 && TY >= 0 && TX < Target.Width() && TY < Target.Height();
      const uint32_t Want = Inside ? Target.Rows()[TY][TX] & 0x00FFFFFFu : 0u;
      const uint32_t Got = Shown.pixel(X, Y) & 0x00FFFFFFu;
      if (Got != Want)
        return QString::asprintf("pixel %d,%d of %d x %d is %06x, not %06x", X, Y, Shown.width(), Shown.height(),
                                 Got, Want);
    }
  return {};
}
