// Soak of the program: the main window runs a few thousand frames offscreen
// while its settings change through every level, 1 .. 16 threads, every
// pattern and processor ties on and off, rebuilt the way the settings
// dialog rebuilds them. Every presented frame equals a single-threaded
// replay of the same recorded log; the peak resident memory after warm-up
// stays within a small margin; no thread is left once the window is gone.
//
// COREBOUNCE_SOAK_FRAMES sets the number of frames after warm-up.
#include "app/uMainWindow.h"
#include "scene/uSampleSprites.h"
#include "multicore/uMultiCore.h"
#include "render/uRender.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/Watchdog.h"
#include "tests/support/PrintSettings.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// Sanitizer runtimes keep freed blocks in quarantine and shadow every new
// thread stack, which shows as resident memory; under them the live heap
// is the measure of flat memory instead of the peak RSS.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
constexpr bool UnderSanitizer = true;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t DefaultFrames = 320;  // every frame is some twenty times slower
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint64_t DefaultFrames = 2000;
#else
constexpr bool UnderSanitizer = false;
constexpr uint64_t DefaultFrames = 3000;
#endif

namespace {

int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  return -1;
#endif
}

std::string Mib(int64_t Kb) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f", double(Kb) / 1024);
  return Text;
}

// Step s of the schedule: every level, thread count, pattern and tie
// setting comes round within the first 16 steps.
TSettings Schedule(int32_t s) { return {s % 11, 1 + (s * 5) % 16, (s / 3) % 2 == 0, s % 6}; }

// Checks every presented frame against a one-band replay of its log.
class TFrameChecker : public QObject {
public:
  explicit TFrameChecker(TMainWindow& Form) : FForm(Form) {
    EXPECT_TRUE(FReference.SetSize(SceneWidth, SceneHeight));
  }
  uint64_t Checked = 0, Mismatched = 0;

protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    if (Object == &FForm && Event->type() == QEvent::Paint && FForm.Render() != nullptr)
      Check(*FForm.Render());
    return false;
  }

private:
  void Check(const THogeRender& Render) {
    const THogeBitmap& Target = Render.Target();
    if (Render.Log().Count() == 0)
      return;  // painted before the first frame
    THogeRenderBand Whole{&Render.Log(), 0, Target.Height(), &FReference};
    RenderBand(&Whole);
    ++Checked;
    for (int32_t r = 0; r < Target.Height(); ++r)
      if (std::memcmp(Target.Rows()[r], FReference.Rows()[r], size_t(Target.Width()) * 4) != 0) {
        if (++Mismatched <= 3)
          ADD_FAILURE() << "frame " << FForm.FrameCount() << " differs from its one-band replay from row " << r
                        << " (" << testing::PrintToString(FForm.Settings()) << ")";
        return;
      }
  }

  TMainWindow& FForm;
  THogeBitmap FReference;
};

class ProgramSoak : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Scene.isValid());
    ASSERT_TRUE(WriteSampleSprites(Scene.path(), true));
    Previous = QDir::currentPath();
    QDir::setCurrent(Scene.path());
  }
  void TearDown() override { QDir::setCurrent(Previous); }

  // Runs the event loop until Form has drawn Count more frames.
  bool DrawFrames(TMainWindow& Form, uint64_t Count, TWatchdog& Watchdog, const std::string& What) {
    const uint64_t Until = Form.FrameCount() + Count;
    while (Form.FrameCount() < Until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!Form.isActiveWindow()) {
        Form.activateWindow();
        QCoreApplication::processEvents();
      }
      Watchdog.Beat(What + ", frame " + std::to_string(Form.FrameCount()));
    }
    return true;
  }

  void Apply(TMainWindow& Form, const TSettings& S) {
    Form.SetSettings(S);
    Form.Rebuild();  // as the settings dialog does when it closes
    ASSERT_NE(MultiCore, nullptr);
    EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(S.FThreadCount));
    EXPECT_EQ(Form.ObjectCount(), S.FLevel * ObjectsPerLevel);
  }

  QTemporaryDir Scene;
  QString Previous;
};

TEST_F(ProgramSoak, FramesMatchAOneBandReplayMemoryStaysFlatAndNoThreadIsLeft) {
  const char* Env = std::getenv("COREBOUNCE_SOAK_FRAMES");
  const uint64_t Frames = Env != nullptr && std::atoll(Env) > 0 ? uint64_t(std::atoll(Env)) : DefaultFrames;
  constexpr int32_t Steps = 32;  // every setting comes round twice
  const uint64_t FramesPerStep = std::max<uint64_t>(Frames / Steps, 1);

  // Sanitizer runtimes start a helper thread with the first thread; count after it.
  std::thread([] {}).join();
  QThreadPool::globalInstance()->waitForDone();
  const int32_t ThreadsBefore = ProcessThreadCount();
  TWatchdog Watchdog(TWatchdog::LimitFrom("COREBOUNCE_WATCHDOG_SECONDS", 120));

  auto Form = std::make_unique<TMainWindow>();
  TFrameChecker Checker(*Form);
  Form->installEventFilter(&Checker);
  Form->show();
  Form->activateWindow();

  // Warm-up: the largest settings both ways, so every table, thread stack
  // and cache has reached its size.
  for (const TSettings& S : {TSettings{10, 16, true, 5}, TSettings{10, 16, false, 0}}) {
    Apply(*Form, S);
    DrawFrames(*Form, 20, Watchdog, "warm-up, " + testing::PrintToString(S));
  }
  ResetPeak();
  const int64_t WarmPeakKb = StatusKb("VmHWM");
  const int64_t WarmHeap = HeapInUse();
  const uint64_t FramesBefore = Form->FrameCount();

  for (int32_t s = 0; s < Steps && !HasFailure(); ++s) {
    const TSettings S = Schedule(s);
    Apply(*Form, S);
    DrawFrames(*Form, FramesPerStep, Watchdog, "step " + std::to_string(s) + ", " + testing::PrintToString(S));
  }
  // The last step's settings are not the largest; come back to them so the
  // peak is compared like for like.
  Apply(*Form, TSettings{10, 16, true, 5});
  DrawFrames(*Form, 20, Watchdog, "final, level 10, 16 threads");
  const uint64_t Soaked = Form->FrameCount() - FramesBefore;
  const int64_t PeakKb = StatusKb("VmHWM");
  const int64_t Heap = HeapInUse();

  Form->removeEventFilter(&Checker);
  Form->FormDestroy();
  EXPECT_EQ(MultiCore, nullptr);
  Form.reset();
  QThreadPool::globalInstance()->waitForDone();
  const int32_t ThreadsAfter = SettledThreadCount(ThreadsBefore + 1);  // + the watchdog

  EXPECT_EQ(Checker.Mismatched, 0u);
  EXPECT_GE(Checker.Checked, Soaked);
  EXPECT_EQ(ThreadsAfter, ThreadsBefore + 1) << "threads left behind after FormDestroy";
  const int64_t MarginKb = std::max<int64_t>(8 * 1024, WarmPeakKb / 20);
  if (UnderSanitizer)
    EXPECT_LE(Heap - WarmHeap, std::max<int64_t>(1 << 20, WarmHeap / 20))
        << "heap grew from " << WarmHeap << " to " << Heap << " bytes";
  else
    EXPECT_LE(PeakKb - WarmPeakKb, MarginKb) << "peak RSS grew from " << WarmPeakKb << " to " << PeakKb << " kB";

  std::string Memory = "RSS after warm-up " + Mib(WarmPeakKb) + " MiB, peak from then to the end " + Mib(PeakKb) +
                       " MiB (margin " + Mib(MarginKb) + " MiB)";
  if (UnderSanitizer)
    Memory += ", live heap " + Mib(WarmHeap / 1024) + " -> " + Mib(Heap / 1024) + " MiB";
  std::printf("[ figures ] soak: %llu frames over %d settings (+ warm-up), %llu presented frames checked against a "
              "one-band replay, %llu mismatched; %s; threads before %d, after FormDestroy %d (+1 watchdog)\n",
              static_cast<unsigned long long>(Soaked), Steps + 1, static_cast<unsigned long long>(Checker.Checked),
              static_cast<unsigned long long>(Checker.Mismatched), Memory.c_str(), ThreadsBefore, ThreadsAfter);
}

}  // namespace
