#pragma once
// Putting the render target on screen.

#include "render/uBitmap.h"

#include <QPainter>
#include <cstdint>

// The frame's black fill. Its fourth byte is 0xFF: Format_RGB32 promises Qt
// that byte, and backing stores that keep alpha (Wayland's shared memory,
// any ARGB32_Premultiplied surface) copy it through, so a 0 would show black
// as transparent. Saturating addition keeps 0xFF whatever the sprites carry,
// so every presented pixel is opaque at no cost.
constexpr uint32_t OpaqueBlack = 0xFF000000u;

// Draws Target at the painter's origin, filling its size in logical pixels
// (scaled by the screen's factor, pixel for pixel at 1.0). The target's
// pixels are read in place, never copied first.
void PresentFrame(QPainter& Painter, const THogeBitmap& Target);
