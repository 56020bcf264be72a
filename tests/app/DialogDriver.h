#pragma once

#include "app/uSettingsDialog.h"

#include <QApplication>
#include <QTimer>

// What happened to the settings dialog while Open() ran.
struct TDriveResult {
  bool Acted = false;     // a TSettingsDialog was open and modal when the timer fired
  bool LeftOpen = false;  // Act did not close it, so the driver rejected it
};

// Runs Open(), which must open a modal TSettingsDialog and return once it closes, and
// hands the open dialog to Act from a single-shot timer inside the dialog's
// own event loop. A dialog that Act leaves open is rejected, so no test hangs.
template <class OpenFn, class ActFn>
TDriveResult DriveModalDialog(OpenFn&& Open, ActFn&& Act) {
  TDriveResult Result;
  QTimer Timer;  // destroyed on return: no stray shot if no dialog opened
  Timer.setSingleShot(true);
  Timer.setInterval(0);
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<TSettingsDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr || !Dialog->isVisible())
      return;
    Result.Acted = true;
    Act(*Dialog);
    if (Dialog->isVisible()) {
      Result.LeftOpen = true;
      Dialog->reject();
    }
  });
  Timer.start();
  Open();
  return Result;
}
