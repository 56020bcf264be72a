// While the picture stands still (a modal dialog up, another window active,
// the window minimised) the program waits for events: its main thread, and
// every other thread, stay idle, and frames resume when the window can draw
// again.
#include "tests/app/DialogDriver.h"
#include "tests/app/window/CpuShare.h"
#include "tests/app/window/DisplaySession.h"
#include "tests/app/window/WindowTestApp.h"

#include <QRegularExpression>
#include <functional>

namespace {

// Share of one core above which standing still counts as busy.
constexpr double BusyShare = 0.05;

void ExpectIdle(const TCpuShare& Share, const char* While) {
  EXPECT_LT(Share.MainThread, BusyShare) << "main thread busy while " << While;
  EXPECT_LT(Share.Process, BusyShare) << "threads busy while " << While;
}

class StandStillTest : public WindowTest {};

TEST_F(StandStillTest, DialogOpenCostsNoCpuAndFramesResume) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(2));
  uint64_t FramesWhileOpen = 0;
  const TDriveResult Drive = DriveModalDialog([&] { F.FormClick(); },
                                              [&](TSettingsDialog& Dialog) {
                                                const uint64_t Frames = F.FrameCount();
                                                ExpectIdle(MeasureCpuShareFor(StandStillMs), "the dialog is open");
                                                FramesWhileOpen = F.FrameCount() - Frames;
                                                Dialog.reject();
                                              });
  ASSERT_TRUE(Drive.Acted) << "no modal settings dialog opened";
  EXPECT_EQ(FramesWhileOpen, 0u);
  EXPECT_TRUE(DrawFrames(2)) << "frames did not resume after the dialog";
}

TEST_F(StandStillTest, InactiveWindowCostsNoCpuAndFramesResume) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(2));
  QWidget Other;
  ASSERT_TRUE(ActivateOther(Other));
  const uint64_t Frames = F.FrameCount();
  ExpectIdle(MeasureCpuShareFor(StandStillMs), "another window is active");
  EXPECT_EQ(F.FrameCount(), Frames);
  F.activateWindow();
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.isActiveWindow(); }));
  EXPECT_TRUE(DrawFrames(2)) << "frames did not resume on activation";
}

// Minimising takes a window manager; the probe measures inside the program.
TEST(StandStill, MinimisedWindowCostsNoCpuAndFramesResume) {
  const QString Missing = MissingPrograms({QStringLiteral("Xvfb"), QStringLiteral("openbox")});
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs them)";
  QString Output;
  const QString Failed = RunUnderOpenbox(QStringLiteral(COREBOUNCE_MINIMISED_PROBE), Output);
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);
  const QRegularExpressionMatch Shares =
      QRegularExpression(QStringLiteral(R"(minimised: main thread ([0-9.]+), process ([0-9.]+) of a core, 0 frames)"))
          .match(Output);
  ASSERT_TRUE(Shares.hasMatch()) << qPrintable(Output);
  EXPECT_LT(Shares.captured(1).toDouble(), BusyShare) << qPrintable(Output);
  EXPECT_LT(Shares.captured(2).toDouble(), BusyShare) << qPrintable(Output);
}

}  // namespace
