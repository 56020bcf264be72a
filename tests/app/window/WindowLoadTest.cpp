// --load in the window, in-process: while the window animates its workers
// use far more CPU time than without it, while it stands still (a modal
// dialog up, another window active) they use none, the picture is the
// frame's own, and a flipped bit is reported on standard error as
// corebounce-load reports it while the frames go on. The CPU shares (with
// each worker's wait for a CPU where a busy machine would squeeze them) are
// compared with and without the load, with wide margins: these tests run
// alone (SERIAL), but the machine may be busy with other work.
#include "tests/app/DialogDriver.h"
#include "tests/app/window/CpuShare.h"
#include "tests/app/window/WindowTestApp.h"

#include "multicore/uMultiCore.h"
#include "render/uBandReplay.h"
#include "scene/uRandom.h"
#include "scene/uScene.h"
#include "scene/uSceneSprites.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A worker standing still uses less than this share of a core.
constexpr double IdleShare = 0.05;
// Frames alone that want more of a core than this leave no room to see the
// load's share above theirs.
constexpr double MostWantedToCompare = 0.30;
// A worker that waited for a CPU longer than this share of the stretch was
// held back by other programs, and its own CPU time says little.
constexpr double MostWaitForCpuShare = 0.25;
// --load 90 makes each worker want at least this much more of a core.
constexpr double LoadAdds = 0.25;

// The kernel's id of each of the window's workers, told by a job on each.
// Called between frames, when no batch is out.
std::vector<pid_t> WorkerTids() {
  std::vector<pid_t> Tids(size_t(MultiCore != nullptr ? MultiCore->ThreadCount() : 0), -1);
  if (Tids.empty())
    return Tids;
  MultiCore->Reset();
  for (int32_t i = 0; i < MultiCore->ThreadCount(); ++i)
    MultiCore->AddJob([](void* Tid) { *static_cast<pid_t*>(Tid) = gettid(); }, &Tids[size_t(i)], i, 1);
  MultiCore->Dispatch(false);
  MultiCore->WaitAll(1);
  return Tids;
}

// Seconds thread Tid of this process has waited, runnable, for a CPU.
double WaitSeconds(pid_t Tid) {
  double RunNs = 0, WaitNs = 0;
  const std::string Path = "/proc/self/task/" + std::to_string(Tid) + "/schedstat";
  if (std::FILE* File = std::fopen(Path.c_str(), "r")) {
    if (std::fscanf(File, "%lf %lf", &RunNs, &WaitNs) != 2)
      WaitNs = 0;
    std::fclose(File);
  }
  return WaitNs * 1e-9;
}

// One worker over a stretch of the event loop, as shares of one core: the
// CPU time it got, and that time together with its wait for a CPU, which is
// how much of the stretch it wanted to run. On a busy machine the first
// falls as other programs take the CPU; the second does not.
struct TWorkerShare {
  double Cpu = 0;
  double Wanted = 0;
};

std::vector<TWorkerShare> WorkerShares(int Ms) {
  std::vector<clockid_t> Clocks;
  for (int32_t i = 0; MultiCore != nullptr && i < MultiCore->ThreadCount(); ++i) {
    clockid_t Clock{};
    EXPECT_EQ(pthread_getcpuclockid(MultiCore->Thread(i).Handle(), &Clock), 0);
    Clocks.push_back(Clock);
  }
  const std::vector<pid_t> Tids = WorkerTids();
  std::vector<double> Cpu0, Wait0;
  for (size_t i = 0; i < Clocks.size(); ++i) {
    Cpu0.push_back(ClockSeconds(Clocks[i]));
    Wait0.push_back(WaitSeconds(Tids[i]));
  }
  const double Wall0 = ClockSeconds(CLOCK_MONOTONIC);
  RunEventsFor(Ms);
  const double Wall = ClockSeconds(CLOCK_MONOTONIC) - Wall0;
  std::vector<TWorkerShare> Shares;
  for (size_t i = 0; i < Clocks.size(); ++i) {
    const double Cpu = (ClockSeconds(Clocks[i]) - Cpu0[i]) / Wall;
    Shares.push_back({Cpu, Cpu + (WaitSeconds(Tids[i]) - Wait0[i]) / Wall});
  }
  return Shares;
}

double Least(const std::vector<TWorkerShare>& V, double TWorkerShare::*Of) {
  double Low = V.empty() ? 0 : V.front().*Of;
  for (const TWorkerShare& S : V)
    Low = std::min(Low, S.*Of);
  return Low;
}
double Most(const std::vector<TWorkerShare>& V, double TWorkerShare::*Of) {
  double High = 0;
  for (const TWorkerShare& S : V)
    High = std::max(High, S.*Of);
  return High;
}

// A tail needs room for a few frame renders in the 16 ms period. Under
// ThreadSanitizer one frame takes longer than the whole period, so the
// window never has room for one; the tail's threads are covered there by
// TailOnAPool below, which gives the tail a long period.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WITHOUT_ROOM_FOR_A_TAIL() \
  GTEST_SKIP() << "under ThreadSanitizer a frame's render outlasts its period: no tail fits"
#else
#define SKIP_WITHOUT_ROOM_FOR_A_TAIL() (void)0
#endif

class WindowLoadTest : public WindowTest {
protected:
  // Level 1 keeps a frame short enough for a tail on a busy machine.
  TMainWindow& MakeLoadForm() {
    TMainWindow& F = MakeForm();
    F.SetSettings({.FLevel = 1});
    F.Rebuild();
    return F;
  }
};

TEST_F(WindowLoadTest, WorkersAreBusyWhileAnimatingAndIdleWhileStandingStill) {
  SKIP_WITHOUT_ROOM_FOR_A_TAIL();
  TMainWindow& F = MakeLoadForm();
  ASSERT_TRUE(DrawFrames(2));
  const double Without = Most(WorkerShares(StandStillMs), &TWorkerShare::Wanted);
  F.SetLoad(90);
  const uint64_t Tails = F.Load()->Tails();
  const std::vector<TWorkerShare> With = WorkerShares(StandStillMs);
  ASSERT_EQ(With.size(), size_t(F.Settings().FThreadCount));
  EXPECT_GT(F.Load()->Tails(), Tails) << "no tail ran";
  // 90 % asked for: each worker gets well above a tenth of a core, and wants
  // to run a quarter of a core longer at least than for the frames alone
  // (which, with the runner standing by ahead of each frame, want a share
  // too). Where the frames alone already wait for a CPU a third of the
  // time, the machine is too crowded for shares to tell the two apart; the
  // tails counted above still show the load runs, and
  // scripts/window-load-check measures it.
  const bool RoomToCompare = Without < MostWantedToCompare;
  if (RoomToCompare) {
    // A worker kept waiting for its CPU by other programs gets less than it
    // wants; that is the machine's share, not the load's.
    for (const TWorkerShare& S : With)
      if (S.Wanted - S.Cpu < MostWaitForCpuShare) {
        EXPECT_GT(S.Cpu, 0.10) << "a worker under --load 90";
      }
    EXPECT_GT(Least(With, &TWorkerShare::Wanted), Without + LoadAdds)
        << "with the load " << Least(With, &TWorkerShare::Wanted) << ", without " << Without;
  } else {
    std::printf("[   NOTE   ] the frames alone wanted %.2f of a core: too crowded to compare shares\n", Without);
  }

  uint64_t FramesWhileOpen = 0;
  double WhileOpen = 1;
  const TDriveResult Drive = DriveModalDialog([&] { F.FormClick(); },
                                              [&](TSettingsDialog& Dialog) {
                                                const uint64_t Frames = F.FrameCount();
                                                WhileOpen = Most(WorkerShares(StandStillMs), &TWorkerShare::Cpu);
                                                FramesWhileOpen = F.FrameCount() - Frames;
                                                Dialog.reject();
                                              });
  ASSERT_TRUE(Drive.Acted) << "no modal settings dialog opened";
  EXPECT_EQ(FramesWhileOpen, 0u);
  EXPECT_LT(WhileOpen, IdleShare) << "workers busy while the dialog is open";

  // The dialog made a new pool: the load goes on on it.
  ASSERT_TRUE(DrawFrames(2)) << "frames did not resume after the dialog";
  const uint64_t TailsBeforeResume = F.Load()->Tails();
  const double ResumedShare = Least(WorkerShares(StandStillMs), &TWorkerShare::Wanted);
  EXPECT_GT(F.Load()->Tails(), TailsBeforeResume) << "no tail after the dialog";
  if (RoomToCompare) {
    EXPECT_GT(ResumedShare, Without + LoadAdds) << "the load did not resume after the dialog";
  }

  QWidget Other;
  ASSERT_TRUE(ActivateOther(Other));
  EXPECT_LT(Most(WorkerShares(StandStillMs), &TWorkerShare::Cpu), IdleShare)
      << "workers busy while another window is active";
  F.activateWindow();
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.isActiveWindow(); }));
  const uint64_t Resumed = F.Load()->Tails();
  EXPECT_TRUE(DrawFrames(2)) << "frames did not resume on activation";
  EXPECT_TRUE(ProcessEventsUntil([&] { return F.Load()->Tails() > Resumed; })) << "no tail after activation";
}

// The tail renders pictures of its own: the window's target is the frame
// as one thread draws it from the frame's log.
TEST_F(WindowLoadTest, TheTargetIsTheFramesOwnPicture) {
  SKIP_WITHOUT_ROOM_FOR_A_TAIL();
  TMainWindow& F = MakeLoadForm();
  F.SetLoad(100);
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.Load()->Tails() >= 5; }));
  THogeBitmap Reference;
  Reference.SetSize(SceneWidth, SceneHeight);
  ReplayBand(F.Render()->Log(), Reference, 0, SceneHeight);
  const THogeBitmap& Target = F.Render()->Target();
  for (int32_t Y = 0; Y < SceneHeight; ++Y)
    ASSERT_EQ(std::memcmp(Target.Rows()[Y], Reference.Rows()[Y], SceneWidth * sizeof(uint32_t)), 0) << "row " << Y;
}

// Standard error, sent to a file while it lives.
class TCapturedStderr {
public:
  TCapturedStderr() {
    EXPECT_TRUE(FFile.open());
    std::fflush(stderr);
    FSaved = dup(STDERR_FILENO);
    EXPECT_GE(dup2(FFile.handle(), STDERR_FILENO), 0);
  }
  ~TCapturedStderr() { Restore(); }
  TCapturedStderr(const TCapturedStderr&) = delete;
  TCapturedStderr& operator=(const TCapturedStderr&) = delete;
  QString Text() {
    Restore();
    QFile Read(FFile.fileName());
    EXPECT_TRUE(Read.open(QIODevice::ReadOnly));
    return QString::fromUtf8(Read.readAll());
  }

private:
  void Restore() {
    if (FSaved < 0)
      return;
    std::fflush(stderr);
    dup2(FSaved, STDERR_FILENO);
    close(FSaved);
    FSaved = -1;
  }
  QTemporaryFile FFile;
  int FSaved = -1;
};

TEST_F(WindowLoadTest, AMismatchIsReportedOnStandardErrorAndTheWindowGoesOn) {
  SKIP_WITHOUT_ROOM_FOR_A_TAIL();
  TMainWindow& F = MakeLoadForm();
  F.SetLoad(50);
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.Load()->Tails() >= 1; }));
  TCapturedStderr Errors;
  F.Load()->FlipNextTail();
  const uint64_t Flipped = F.Load()->Tails() + 1;
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.Load()->Tails() >= Flipped + 3; }));
  const uint64_t Frames = F.FrameCount();
  EXPECT_TRUE(DrawFrames(3)) << "the frames stopped after the mismatch";
  const QString Text = Errors.Text();
  const QStringList Lines = Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 1) << "one line for the flipped bit, none for the tails after it:\n" << Text.toStdString();
  // As corebounce-load writes it, with the window's name and frame.
  const QRegularExpression Line(QStringLiteral(
      R"(^corebounce: self-test: mismatch in frame (\d+), band 1 of 2 \(rows 300-599\): pixel \(400, 450\) is )"
      R"([0-9a-f]{8} from CPU \d+ \(worker \d\), [0-9a-f]{8} from CPU \d+ \(worker \d\); a third computation on )"
      R"(CPU \d+ gives [0-9a-f]{8}\b)"));
  const QRegularExpressionMatch Match = Line.match(Lines[0]);
  ASSERT_TRUE(Match.hasMatch()) << Lines[0].toStdString();
  EXPECT_LT(Match.captured(1).toULongLong(), Frames) << "the frame whose band was flipped";
  EXPECT_EQ(F.Load()->Percent(), 50);
}

// The tail on a pool of its own, outside the window, with a period long
// enough for a tail in any build: Start hands the frame to the workers and returns,
// Finish waits for them, compares, and reports the flipped bit once.
TEST(TailOnAPool, RunsChecksAndReportsAFlippedBitOnce) {
  TSceneSprites Sprites;
  Sprites.LoadSamples();
  RandSeed(11);
  TScene Scene(Sprites.Images(), 1, MixedPattern);
  THogeRender Frame;
  Scene.Record(Frame);
  TMultiCoreThreadManager Pool(3, MultiCoreJobCapacity, /*AssignProcessors=*/false);
  TWindowLoad Load(5);
  std::vector<std::string> Lines;
  Load.SetReport([&](const std::string& Line) { Lines.push_back(Line); });
  // Every worker renders a round at least, however slow the build, and
  // rests out the rest of the period once its 5 % are used.
  constexpr int64_t Period = 400'000'000;
  for (uint64_t FrameNumber = 0; FrameNumber < 3; ++FrameNumber) {
    if (FrameNumber == 1)
      Load.FlipNextTail();
    const int64_t Now = MonotonicNs();
    Load.Start(Frame.Log(), Pool, Period, Now - 1'000'000, Now + Period, FrameNumber);
    ASSERT_EQ(Load.Tails(), FrameNumber + 1) << "no tail started after frame " << FrameNumber;
    Scene.Record(Frame);  // the window records its next frame while the tail runs
    Load.Finish();
  }
  ASSERT_EQ(Lines.size(), 1u) << "one line for the flipped bit, none for the clean tails";
  EXPECT_EQ(Lines[0].rfind("corebounce: self-test: mismatch in frame 1,", 0), 0u) << Lines[0];
}

}  // namespace
