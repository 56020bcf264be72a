/*
 * Fixes a window's size or, where the platform name starts with "wayland", sets only its minimum;
 * an event filter then moves the direct children by the change in centring offset at each resize.
 */
#include "app/uNaturalSize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

bool CompositorChoosesSize(const QString& PlatformName) {
  return PlatformName.startsWith(QLatin1String("wayland"));
}

void HoldNaturalSize(QWidget& Window, const QSize& Natural) {
  HoldNaturalSize(Window, Natural, CompositorChoosesSize(QGuiApplication::platformName()));
}

void HoldNaturalSize(QWidget& Window, const QSize& Natural, bool CompositorChooses) {
  if (CompositorChooses) {
    Window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Window.setMinimumSize(Natural);
    Window.resize(Natural);
  } else {
    Window.setFixedSize(Natural);
  }
}

QPoint CentredOrigin(const QSize& Natural, const QSize& Area) {
  return {(Area.width() - Natural.width()) / 2, (Area.height() - Natural.height()) / 2};
}

TCentredChildren::TCentredChildren(QWidget& Window, const QSize& Natural)
    : QObject(&Window), FWindow(Window), FNatural(Natural) {
  Window.installEventFilter(this);
}

bool TCentredChildren::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != &FWindow || Event->type() != QEvent::Resize)
    return false;
  // Only the window's size moves the children, never past their designed
  // places towards the top-left.
  const QPoint Shift = CentredOrigin(FNatural, FWindow.size().expandedTo(FNatural));
  // Only the difference from the last shift is applied: natural 400 x 300 in 600 x 400 shifts by
  // (100, 50), and a later 500 x 300 gives (50, 0), a move of (-50, -50).
  const QPoint Move = Shift - FShift;
  FShift = Shift;
  if (!Move.isNull())
    for (QWidget* Child : FWindow.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!Child->isWindow())
        Child->move(Child->pos() + Move);
  // False lets the window handle the resize itself.
  return false;
}
