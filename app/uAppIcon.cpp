#include "app/uAppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage AppIconImage(int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 48-unit grid, like the SVG.
  Painter.scale(Size / 48.0, Size / 48.0);

  QPainterPath Tile;
  Tile.addRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
  Painter.fillPath(Tile, QColor(0x14, 0x16, 0x24));

  // Rings add up where they cross, as the sprites do in the scene.
  Painter.setClipPath(Tile);
  Painter.setCompositionMode(QPainter::CompositionMode_Plus);
  struct TRing {
    QPointF Centre;
    QColor Colour;
  };
  const TRing Rings[] = {
      {{19, 19}, QColor(0x30, 0x8c, 0xe6)},
      {{29, 20}, QColor(0xe6, 0x40, 0x90)},
      {{24, 29}, QColor(0xe6, 0xa0, 0x30)},
  };
  for (const TRing& Ring : Rings) {
    Painter.setPen(QPen(Ring.Colour, 3.5));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawEllipse(Ring.Centre, 11, 11);
  }
  Painter.end();
  return Image;
}

QIcon AppIcon() {
  QIcon Icon;
  // Up to 128 px: larger images are converted on Qt's thread pool, which buys
  // nothing for an icon.
  for (int Size : {16, 24, 32, 48, 64, 128})
    Icon.addPixmap(QPixmap::fromImage(AppIconImage(Size)));
  return Icon;
}
