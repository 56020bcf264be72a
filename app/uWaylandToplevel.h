#pragma once
// Requests on a window's Wayland toplevel that Qt offers no call for.

class QWindow;

// Sends xdg_toplevel.unset_maximized for Window at once, queued behind what
// Qt has just sent. False (and nothing sent) when Window is not a Wayland
// toplevel.
bool WithdrawMaximise(QWindow& Window);
