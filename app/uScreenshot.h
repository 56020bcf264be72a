#pragma once
// A screenshot of the main window as the display shows it, for the
// screenshot script and its colour check. Set COREBOUNCE_SCREENSHOT=FILE.png
// (and optionally COREBOUNCE_SCREENSHOT_FRAMES=N, default 30): after N
// frames the program grabs its window from the screen, writes the PNG,
// compares it with the render target and quits with status 0 when they are
// equal, 3 when they differ and 4 when the picture cannot be taken.
// With COREBOUNCE_SCREENSHOT_DIALOG=1 it opens the settings dialog instead,
// as a click would, and writes the dialog as the display shows it.

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class TForm1;
class THogeBitmap;

// Pixels whose colour on screen differs from the target's (the fourth byte
// ignored); -1 when the sizes differ.
int64_t ScreenMismatches(const QImage& Screen, const THogeBitmap& Target);

class TScreenshotHook : public QObject {
  Q_OBJECT

public:
  // From the environment; null when no screenshot is asked for.
  static TScreenshotHook* FromEnvironment(TForm1& Form);
  TScreenshotHook(TForm1& Form, QString FileName, uint64_t Frames, bool Dialog = false);

private:
  void Poll();
  void Take();
  void TakeDialog();

  TForm1& FForm;
  QString FFileName;
  uint64_t FFrames;
  bool FDialog;
  QTimer FPoll;
};
