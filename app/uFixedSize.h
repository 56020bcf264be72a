#pragma once
// Keeps a fixed-size window out of the maximised state, whatever asks for it.
// Qt's own window decoration on Wayland offers maximise on every window, and
// a compositor that grants it expects the maximised size back; a window that
// keeps its fixed size instead is a protocol error there, which ends the
// program.

#include "app/uWaylandToplevel.h"

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Owned by the window it guards; attaches to the native window once shown.
class TFixedSize : public QObject {
  Q_OBJECT

public:
  explicit TFixedSize(QWidget& Window);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Attach();
  void StateChanged(Qt::WindowState State);
  void RoundTripAnswered();

  QWidget& FWindow;
  QPointer<QWindow> FHandle;
  TCompositorRoundTrip FRoundTrip;
  int FRoundTripsLeft = 0;
};
