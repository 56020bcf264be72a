/*
 * Fills the margins around the centred picture black, then draws the picture.
 */
#include "app/uPresent.h"

#include "app/uNaturalSize.h"

#include <QRegion>

void PresentFrame(QPainter& Painter, const THogeBitmap& Target, const QSize& Area) {
  const QRect Picture(CentredOrigin(QSize(Target.Width(), Target.Height()), Area),
                      QSize(Target.Width(), Target.Height()));
  // Source mode replaces what is there, so the pixels' alpha blends nothing.
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& Margin : QRegion(QRect(QPoint(0, 0), Area)).subtracted(Picture))
    Painter.fillRect(Margin, Qt::black);
  Painter.drawImage(Picture.topLeft(), Target.Bitmap());
}
