#include "app/uScreenshot.h"

#include "app/uMainWindow.h"
#include "report/uReportWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QWindow>
#include <QScreen>
#include <cstdio>
#include <string>
#include <string_view>

int64_t ScreenMismatches(const QImage& Screen, const THogeBitmap& Target) {
  if (Screen.width() != Target.Width() || Screen.height() != Target.Height())
    return -1;
  // A grab may come in another pixel format; converting gives one 32-bit word per pixel, laid out
  // like the target's.
  const QImage Shown = Screen.convertToFormat(QImage::Format_RGB32);
  int64_t Mismatches = 0;
  for (int32_t Y = 0; Y < Target.Height(); ++Y) {
    const auto* ShownRow = reinterpret_cast<const uint32_t*>(Shown.constScanLine(Y));
    const uint32_t* TargetRow = Target.Rows()[Y];
    for (int32_t X = 0; X < Target.Width(); ++X)
      Mismatches += ((ShownRow[X] ^ TargetRow[X]) & 0x00FFFFFFu) != 0;
  }
  return Mismatches;
}

namespace {

// The PNG goes where every report goes (report/uReportWriter.h): a device or
// a FIFO in place, through a link, a file replaced whole; a write that fails
// (a full disk, /dev/full) is said and never taken as written.
bool SavePng(const QImage& Image, const QString& FileName, std::string& Why) {
  if (Image.isNull()) {
    Why = "the window could not be grabbed from the screen";
    return false;
  }
  QByteArray Png;
  QBuffer Buffer(&Png);
  if (!Buffer.open(QIODevice::WriteOnly) || !Image.save(&Buffer, "PNG")) {
    Why = "the picture could not be encoded as PNG";
    return false;
  }
  return WriteReport(FileName.toStdString(), std::string_view(Png.constData(), size_t(Png.size())), Why);
}

void SayNotTaken(const QString& FileName, const std::string& Why) {
  std::fprintf(stderr, "corebounce: cannot take or write the screenshot %s: %s\n", qPrintable(FileName), Why.c_str());
}

}  // namespace

TScreenshotHook* TScreenshotHook::Attach(TMainWindow& Form, const TScreenshotRequest& Request) {
  return Request.FileName.isEmpty() ? nullptr : new TScreenshotHook(Form, Request);
}

TScreenshotHook::TScreenshotHook(TMainWindow& Form, TScreenshotRequest Request)
    : QObject(&Form), FForm(Form), FRequest(std::move(Request)) {
  FPoll.setInterval(20);
  connect(&FPoll, &QTimer::timeout, this, &TScreenshotHook::Poll);
  FPoll.start();
}

void TScreenshotHook::Poll() {
  if (FForm.FrameCount() >= uint64_t(FRequest.Frames)) {
    // Stopped first, because the dialog path keeps handling events and a further tick would start
    // a second capture.
    FPoll.stop();
    if (FRequest.Dialog)
      TakeDialog();
    else
      Take();
  }
}

void TScreenshotHook::Take() {
  // Between frames: the screen holds the last presented frame and the target
  // still holds what was presented.
  const QImage Screen = FForm.screen()->grabWindow(FForm.winId()).toImage();
  int Status = 0;
  std::string Why;
  if (!SavePng(Screen, FRequest.FileName, Why)) {
    SayNotTaken(FRequest.FileName, Why);
    Status = 4;
  } else if (FForm.devicePixelRatioF() != 1.0) {
    std::fprintf(stderr, "corebounce: screenshot %s written (scaled screen, not compared)\n",
                 qPrintable(FRequest.FileName));
  } else {
    const int64_t Mismatches = ScreenMismatches(Screen, FForm.Render()->Target());
    if (Mismatches == 0) {
      std::fprintf(stderr,
                   "corebounce: screenshot %s written; the screen shows the target exactly; "
                   "caption \"%s\"\n",
                   qPrintable(FRequest.FileName), qPrintable(FForm.windowTitle()));
    } else {
      std::fprintf(stderr, "corebounce: screenshot %s written; %lld pixels differ from the target\n",
                   qPrintable(FRequest.FileName), static_cast<long long>(Mismatches));
      Status = 3;
    }
  }
  QCoreApplication::exit(Status);
}

// Opens the settings as a click would; once the dialog is on screen, grabs
// it from the display, closes it like Cancel and quits.
void TScreenshotHook::TakeDialog() {
  constexpr int SettleTicks = 5;    // painted and shown by the server
  constexpr int GiveUpTicks = 500;  // about ten seconds
  int Status = 4;
  std::string Why = "the settings were not shown";
  int Ticks = 0;
  QTimer Grab;
  Grab.setInterval(20);
  connect(&Grab, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    const bool Shown = Dialog != nullptr && Dialog->windowHandle() != nullptr &&
                       Dialog->windowHandle()->isExposed();
    ++Ticks;
    if (Ticks < GiveUpTicks && (!Shown || Ticks < SettleTicks))
      return;
    Grab.stop();
    if (Shown) {
      const QImage Shot = Dialog->screen()->grabWindow(Dialog->winId()).toImage();
      if (SavePng(Shot, FRequest.FileName, Why)) {
        std::fprintf(stderr, "corebounce: screenshot of the settings %s written\n", qPrintable(FRequest.FileName));
        Status = 0;
      }
    }
    if (Status != 0)
      SayNotTaken(FRequest.FileName, Why);
    if (Dialog != nullptr)
      Dialog->reject();
  });
  Grab.start();
  FForm.FormClick();
  QCoreApplication::exit(Status);
}
