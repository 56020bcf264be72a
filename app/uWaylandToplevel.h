#pragma once
// Requests on a window's Wayland connection that Qt offers no call for.

#include <QObject>
#include <QPointer>

#include <functional>

class QWindow;

// Sends xdg_toplevel.unset_maximized for Window at once, queued behind what
// Qt has just sent. False (and nothing sent) when Window is not a Wayland
// toplevel.
bool WithdrawMaximise(QWindow& Window);

// A wl_display.sync round trip. The compositor answers it once it has handled
// every request sent before it, and the answer reaches us after every event
// the compositor sent before it; Answered is then called on Context's thread
// through its event queue, so it also runs after whatever Qt queued while
// handling those events (a configure is applied that way).
class TCompositorRoundTrip {
public:
  TCompositorRoundTrip(QObject& Context, std::function<void()> Answered);
  ~TCompositorRoundTrip();  // a pending answer is then dropped unseen
  TCompositorRoundTrip(const TCompositorRoundTrip&) = delete;
  TCompositorRoundTrip& operator=(const TCompositorRoundTrip&) = delete;

  // False (and nothing sent) when not on Wayland or one is already pending.
  bool Start();
  bool Pending() const { return FCallback != nullptr; }

private:
  static void Done(void* Data, void* Callback, uint32_t Serial);

  QPointer<QObject> FContext;
  std::function<void()> FAnswered;
  void* FCallback = nullptr;
};
