#pragma once
// A screenshot of the main window as the display shows it, for the
// screenshot script and its colour check (the program's --screenshot
// options): after some frames the program grabs its window from the screen,
// writes the PNG, compares it with the render target and quits with status 0
// when they are equal, 3 when they differ and 4 when the picture cannot be
// taken. For the dialog it opens the settings instead, as a click would, and
// writes the dialog as the display shows it.

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class TMainWindow;
class THogeBitmap;

// Pixels whose colour on screen differs from the target's (the fourth byte
// ignored); -1 when the sizes differ.
int64_t ScreenMismatches(const QImage& Screen, const THogeBitmap& Target);

struct TScreenshotRequest {
  QString FileName;  // empty: no screenshot
  int32_t Frames = 30;  // drawn before the picture is taken
  bool Dialog = false;
};

class TScreenshotHook : public QObject {
  Q_OBJECT

public:
  // Owned by the window; null when the request names no file.
  static TScreenshotHook* Attach(TMainWindow& Form, const TScreenshotRequest& Request);
  TScreenshotHook(TMainWindow& Form, TScreenshotRequest Request);

private:
  void Poll();
  void Take();
  void TakeDialog();

  TMainWindow& FForm;
  TScreenshotRequest FRequest;
  QTimer FPoll;
};
