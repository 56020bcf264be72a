#pragma once
// A real GNOME Shell session for tests: gnome-shell nested on a private
// Xvfb as a Wayland compositor (mutter's dummy 1280 x 1024 monitor), with a
// session bus, a stand-in system bus and a home of its own, and the test
// hooks extension (gnome-shell-hooks/) enabled. Everything ends with it.

#include "tests/app/window/DisplaySession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>

class TGnomeSession {
public:
  TGnomeSession() = default;
  TGnomeSession(const TGnomeSession&) = delete;
  TGnomeSession& operator=(const TGnomeSession&) = delete;

  // Why a session cannot be had here (gnome-shell, dbus-daemon, gsettings,
  // Xvfb or Qt's Wayland platform missing); empty when it can.
  static QString Missing();

  // Before Start: a desktop entry the shell will know, Exec running Script
  // (a shell script) from an empty folder.
  void InstallApplication(const QString& DesktopId, const QString& Name, const QString& Script);
  // Starts the session; empty when the shell answers on its hooks, else why
  // not, with what its programs said.
  QString Start();

  // A Wayland client's environment in the session.
  QProcessEnvironment ClientEnvironment() const;
  TDisplaySession& Display() { return FDisplay; }
  QString Home() const { return FHome.path(); }

  // Calls a hook; its text result (empty for none), or Error set.
  QString Call(const QString& Method, const QVariantList& Arguments = {}, QString* Error = nullptr);
  // Calls a hook for what it does: empty when it did it, else the error.
  QString Act(const QString& Method, const QVariantList& Arguments = {});
  QJsonArray Windows();
  QRect WorkArea();
  QString Log() { return FDisplay.Log(); }

  // The hooks' call as a command line (gdbus), for a probe that asks the
  // shell itself.
  QStringList CommandLine(const QString& Method) const;

private:
  QTemporaryDir FHome;        // removed once the session's programs have ended
  TDisplaySession FDisplay;
};

// A window's frame as the shell gives it.
QRect FrameOf(const QJsonObject& Window);

// Calls Done every 100 ms, handling events between, until it is true or
// Seconds have gone (a bound for a hang, not a measure); true when it was.
bool WaitFor(const std::function<bool()>& Done, int Seconds = 60);
