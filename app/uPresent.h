#pragma once
// Putting the render target on screen.

#include "scene/uScene.h"
#include "render/uBitmap.h"

#include <QPainter>
#include <cstdint>

// Draws Target at the painter's origin, filling its size in logical pixels
// (scaled by the screen's factor, pixel for pixel at 1.0). The target's
// pixels are read in place, never copied first.
void PresentFrame(QPainter& Painter, const THogeBitmap& Target);
