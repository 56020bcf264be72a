#pragma once
// The launch's activation token. A desktop that starts the program from its
// menu waits (the spinner beside the program's name in GNOME's top bar) until
// the new window hands back the token it was launched with, or until the
// desktop gives up. Qt's Wayland platform hands back XDG_ACTIVATION_TOKEN when
// the window asks for the activation. GLib before 2.76 (Debian 12 has 2.74),
// through which GNOME Shell 43 launches programs, passes the token only as
// DESKTOP_STARTUP_ID, the startup-notification name that Qt reads on X11
// alone; GNOME takes that value as an activation token as well.

#include <QString>

// On Wayland (PlatformName as QGuiApplication::platformName() gives it),
// when the launch gave DESKTOP_STARTUP_ID but no XDG_ACTIVATION_TOKEN, passes
// it on as XDG_ACTIVATION_TOKEN and takes DESKTOP_STARTUP_ID away, as a launch
// by a newer GLib would have left them. Nothing changes elsewhere: on X11 Qt
// reads DESKTOP_STARTUP_ID itself.
void TakeLaunchToken(const QString& PlatformName);
