// Started by the stand-still test under Xvfb with a window manager: draws
// some frames, minimises the main window, measures the main thread's and the
// process's CPU time while it stays minimised, restores it and waits for
// frames to resume. Prints the shares of one core; exit status 0 when frames
// resumed.
#include "app/Unit1.h"
#include "tests/window/ProbeLoop.h"

#include <QApplication>
#include <cstdio>
#include <ctime>

namespace {

constexpr int StandStillMs = 2000;

double Seconds(clockid_t Clock) {
  timespec T{};
  clock_gettime(Clock, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

bool DrawFrames(const TForm1& Form, uint64_t Count) {
  const uint64_t Target = Form.FrameCount() + Count;
  return RunEventsUntil([&] { return Form.FrameCount() >= Target; });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TForm1 Form;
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
  const double Wall0 = Seconds(CLOCK_MONOTONIC);
  const double Thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
  const double Process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  RunEventsFor(StandStillMs);
  const double Wall = Seconds(CLOCK_MONOTONIC) - Wall0;
  std::printf("minimised: main thread %.3f, process %.3f of a core, %llu frames\n",
              (Seconds(CLOCK_THREAD_CPUTIME_ID) - Thread0) / Wall,
              (Seconds(CLOCK_PROCESS_CPUTIME_ID) - Process0) / Wall,
              static_cast<unsigned long long>(Form.FrameCount() - Frames));
  Form.showNormal();
  Form.activateWindow();
  const bool Resumed = DrawFrames(Form, 5);
  std::printf("%s\n", Resumed ? "frames resumed" : "frames did not resume");
  return Resumed ? 0 : 1;
}
