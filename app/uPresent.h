#pragma once
// Putting the render target on screen.

#include "render/uBitmap.h"

#include <QPainter>
#include <QSize>

// Draws Target centred in an area of Area's size at the painter's origin, in
// logical pixels (scaled by the screen's factor, pixel for pixel at 1.0), and
// the rest of the area opaque black: a window larger than the picture (a
// compositor's maximised size) shows it 1:1 in the middle. The target's
// pixels are read in place, never copied first.
void PresentFrame(QPainter& Painter, const THogeBitmap& Target, const QSize& Area);
