#pragma once
// The program's icon, drawn by our own code: three additive rings, the
// scene's look, on a dark rounded square. The installed PNG is written from
// it at build time; the SVG next to the desktop file draws the same picture.

#include <QIcon>
#include <QImage>

// The icon at Size x Size pixels (ARGB32 premultiplied); needs no QGuiApplication.
QImage AppIconImage(int Size);
// The window icon at the usual sizes; needs a QGuiApplication.
QIcon AppIcon();
