/*
 * Copies the target over the painter's pixels, replacing rather than blending.
 */
#include "app/uPresent.h"

void PresentFrame(QPainter& Painter, const THogeBitmap& Target) {
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.drawImage(QPoint(0, 0), Target.Bitmap());
}
