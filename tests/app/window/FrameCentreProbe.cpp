// Started by the centring test under Xvfb with a window manager: shows the
// main window, waits until the window manager has framed it and the window
// has settled, and prints where the frame sits and the screen's free area.
#include "app/uMainWindow.h"
#include "tests/app/window/ProbeLoop.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <cstdio>

namespace {

// Long enough for the window manager's moves and Qt's answer to land.
constexpr int SettleMs = 1500;

void PrintRect(const char* Name, const QRect& R) {
  std::printf("%s %d %d %d %d\n", Name, R.x(), R.y(), R.width(), R.height());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TMainWindow Form;
  Form.show();
  if (!RunEventsUntil([&] { return Form.windowHandle() != nullptr && !Form.windowHandle()->frameMargins().isNull(); })) {
    std::printf("never framed\n");
    return 1;
  }
  RunEventsFor(SettleMs);
  PrintRect("client", Form.geometry());
  PrintRect("frame", Form.frameGeometry());
  PrintRect("available", Form.screen()->availableGeometry());
  return 0;
}
