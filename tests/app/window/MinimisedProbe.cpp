// Started by the stand-still test under Xvfb with a window manager: draws
// some frames, minimises the main window, measures the main thread's and the
// process's CPU time while it stays minimised, restores it and waits for
// frames to resume. Prints the shares of one core; exit status 0 when frames
// resumed.
#include "app/uMainWindow.h"
#include "tests/app/window/CpuShare.h"
#include "tests/app/window/ProbeLoop.h"

#include <QApplication>
#include <cstdio>

namespace {

bool DrawFrames(const TMainWindow& Form, uint64_t Count) {
  const uint64_t Target = Form.FrameCount() + Count;
  return RunEventsUntil([&] { return Form.FrameCount() >= Target; });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TMainWindow Form;
  Form.show();
  if (!DrawFrames(Form, 5)) {
    std::printf("no frames at the start\n");
    return 1;
  }
  Form.showMinimized();
  if (!RunEventsUntil([&] { return Form.isMinimized() && !Form.isActiveWindow(); })) {
    std::printf("never minimised\n");
    return 1;
  }
  const uint64_t Frames = Form.FrameCount();
  const TCpuShare Share = MeasureCpuShareFor(StandStillMs);
  std::printf("minimised: main thread %.3f, process %.3f of a core, %llu frames\n", Share.MainThread, Share.Process,
              static_cast<unsigned long long>(Form.FrameCount() - Frames));
  Form.showNormal();
  Form.activateWindow();
  const bool Resumed = DrawFrames(Form, 5);
  std::printf("%s\n", Resumed ? "frames resumed" : "frames did not resume");
  return Resumed ? 0 : 1;
}
