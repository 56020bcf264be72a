#include "app/uFixedSize.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Any size a compositor may configure for a maximised window.
const QSize Unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

}  // namespace

TFixedSize::TFixedSize(QWidget& Window)
    : QObject(&Window), FWindow(Window), FRoundTrip(*this, [this] { RoundTripAnswered(); }) {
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
// the new state right after handing the request to the window system. The
// withdrawal follows at once; a compositor that sees both together (Weston
// merges them) never configures the maximised state, one that refuses
// maximise to a fixed-size window ignores both.
//
// But Qt's Wayland threads may flush the request alone, and the compositor
// then configures the maximised size before it sees the withdrawal. Qt acks
// that at once and its next commit must have that size, so the window's
// bound is lifted until the compositor has answered two round trips: the
// first comes after any maximised configure it sent for the request, the
// second after the normal one it sends for the withdrawal. Only then is the
// fixed size bound again.
void TFixedSize::StateChanged(Qt::WindowState State) {
  if (State != Qt::WindowMaximized || FHandle == nullptr)
    return;
  if (WithdrawMaximise(*FHandle)) {
    FHandle->setMaximumSize(Unbounded);
    // A round trip already under way may have been sent before this request.
    FRoundTripsLeft = FRoundTrip.Pending() ? 3 : 2;
    FRoundTrip.Start();
  }
  // Qt's own idea of the state is put back once this signal has returned.
  QTimer::singleShot(0, this, [this] {
    if (FHandle != nullptr && FHandle->windowStates().testFlag(Qt::WindowMaximized))
      FHandle->setWindowStates(FHandle->windowStates() & ~Qt::WindowMaximized);
  });
}

void TFixedSize::RoundTripAnswered() {
  if (FHandle == nullptr || FRoundTripsLeft == 0)
    return;
  if (--FRoundTripsLeft > 0 && FRoundTrip.Start())
    return;
  FRoundTripsLeft = 0;
  FHandle->setMaximumSize(FWindow.maximumSize());
}
