#include "app/uFixedSize.h"

#include "app/uWaylandToplevel.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

TFixedSize::TFixedSize(QWidget& Window) : QObject(&Window), FWindow(Window) {
  Window.installEventFilter(this);
}

bool TFixedSize::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FWindow && Event->type() == QEvent::Show)
    Attach();
  return false;
}

void TFixedSize::Attach() {
  QWindow* Handle = FWindow.windowHandle();
  if (Handle == nullptr || Handle == FHandle)
    return;
  FHandle = Handle;
  connect(Handle, &QWindow::windowStateChanged, this, &TFixedSize::StateChanged);
}

// QWindow::setWindowStates, which the decoration's button calls too, signals
// the new state right after handing the request to the window system, before
// anything reaches the compositor. The withdrawal goes out in the same batch,
// so the compositor never configures the maximised state (Weston coalesces
// the two); one that refuses maximise to a fixed-size window ignores both.
void TFixedSize::StateChanged(Qt::WindowState State) {
  if (State != Qt::WindowMaximized || FHandle == nullptr)
    return;
  WithdrawMaximise(*FHandle);
  // Qt's own idea of the state is put back once this signal has returned;
  // that sends nothing more, as no maximised state was ever applied.
  QTimer::singleShot(0, this, [this] {
    if (FHandle != nullptr && FHandle->windowStates().testFlag(Qt::WindowMaximized))
      FHandle->setWindowStates(FHandle->windowStates() & ~Qt::WindowMaximized);
  });
}
