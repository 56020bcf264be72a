#include "app/uCentre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QPoint CentredFrameOrigin(const QSize& Client, const QMargins& Frame, const QRect& Available) {
  const QPoint Centred =
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Client.grownBy(Frame), Available).topLeft();
  // A window larger than the free area (a scaled screen) keeps its title bar
  // and its left edge on it.
  return {std::max(Centred.x(), Available.left()), std::max(Centred.y(), Available.top())};
}

TCentreOnScreen::TCentreOnScreen(QWidget& Window) : QObject(&Window), FWindow(Window) {
  Centre({});
  Window.installEventFilter(this);
}

// The window manager frames the window after it is mapped; the platform
// learns the frame's size then and moves or activates the window, so the
// first of those events that sees a frame centres it once more.
bool TCentreOnScreen::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Watched != &FWindow || (Type != QEvent::Move && Type != QEvent::WindowActivate && Type != QEvent::Show))
    return false;
  const QWindow* Handle = FWindow.windowHandle();
  const QMargins Frame = Handle != nullptr ? Handle->frameMargins() : QMargins();
  if (!Frame.isNull()) {
    FWindow.removeEventFilter(this);
    Centre(Frame);
  }
  return false;
}

void TCentreOnScreen::Centre(const QMargins& Frame) {
  const QScreen* Screen = FWindow.screen() != nullptr ? FWindow.screen() : QGuiApplication::primaryScreen();
  if (Screen != nullptr)
    FWindow.move(CentredFrameOrigin(FWindow.size(), Frame, Screen->availableGeometry()));
}
