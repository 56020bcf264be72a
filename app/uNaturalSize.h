#pragma once
// The windows' own size: 800 x 600 for the main window, the designed size
// for the dialog. Where the program places and sizes its windows itself (X11,
// offscreen) that size is fixed. A Wayland compositor decides instead: a
// maximised or fullscreen configure names a size the client must take (one
// it does not take is a protocol error, which ends the program), so there
// the size is only the smallest one, and a larger window shows its content
// centred (the main window on black).

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

// True when the compositor of the named Qt platform chooses the window's
// size (Wayland); false where the client's fixed size holds.
bool CompositorChoosesSize(const QString& PlatformName);

// Sizes Window to Natural and keeps it there where the program's platform
// lets it choose (see CompositorChoosesSize); elsewhere Natural is the
// smallest size.
void HoldNaturalSize(QWidget& Window, const QSize& Natural);
// The same for a compositor that chooses the size or not.
void HoldNaturalSize(QWidget& Window, const QSize& Natural, bool CompositorChooses);

// Where content of the natural size sits, centred, in an area of Area's size
// (negative when the area is smaller).
QPoint CentredOrigin(const QSize& Natural, const QSize& Area);

// Keeps a window's child widgets, placed for its natural size, centred as a
// whole when the window is larger. Owned by the window.
class TCentredChildren : public QObject {
  Q_OBJECT

public:
  TCentredChildren(QWidget& Window, const QSize& Natural);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QWidget& FWindow;
  QSize FNatural;
  QPoint FShift;  // how far the children are moved from their designed places
};
