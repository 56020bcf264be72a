#include "tests/app/window/WindowTestApp.h"

#include "app/uSettingsDialog.h"
#include "app/uNaturalSize.h"
#include "app/uPresent.h"
#include "multicore/uTimerSlack.h"
#include "multicore/uMultiCore.h"
#include "tests/app/window/CentredPicture.h"
#include "tests/support/PrintSettings.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace {

// "RenderTime %2dms [%dThread %dLevel(%d obj)]"
const QRegularExpression Caption(
    QStringLiteral(R"(^RenderTime ( \d|\d{2,})ms \[(\d+)Thread (\d+)Level\((\d+) obj\)\]$)"));

QImage Filled(int Width, int Height, QRgb Colour) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Colour);
  return Image;
}

TEST_F(WindowTest, FixedClientAreaWindowFlagsAndFirstCaption) {
  TMainWindow& F = MakeForm(false);
  EXPECT_EQ(F.size(), QSize(800, 600));
  EXPECT_EQ(F.minimumSize(), QSize(800, 600));
  EXPECT_EQ(F.maximumSize(), QSize(800, 600));
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Form1"));
  const Qt::WindowFlags Flags = F.windowFlags();
  EXPECT_TRUE(Flags.testFlag(Qt::Window));
  EXPECT_TRUE(Flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(Flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(Flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(F.backgroundRole(), QPalette::Button);
  EXPECT_EQ(F.font().pixelSize(), 11);
  EXPECT_EQ(MainWindow, &F);
  const QRect Screen = F.screen()->availableGeometry();
  EXPECT_EQ(F.geometry(),
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(800, 600), Screen));
}

// The band jobs never raise; a frame that does anyway must not unwind Qt's
// event loop or leave a frozen window: the loop stops and the application
// ends with a failure status.
TEST_F(WindowTest, AFrameWhoseRenderRaisesStopsTheLoopAndEndsTheApplicationWithAFailure) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(2));
  // A raising batch left on the window's pool; the next frame's WaitAll
  // reports its failure.
  ASSERT_NE(MultiCore, nullptr);
  MultiCore->AddJob([](void*) { throw std::runtime_error("job failed"); }, nullptr, 0, 1);
  MultiCore->Dispatch(false);
  const uint64_t Drawn = F.FrameCount();
  QTimer Guard;  // only keeps a broken build from hanging
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  Guard.start(60000);
  EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
  EXPECT_FALSE(F.IdleRunning());
  EXPECT_EQ(F.FrameCount(), Drawn);
}

// A system that refuses the worker threads (a pids or process limit) never
// ends the program from inside: no window is made at start, and a refused
// rebuild after the dialog stops the frames and ends with a failure status.
void RefuseEveryThread() { throw std::system_error(EAGAIN, std::generic_category(), "refused by the test"); }

struct TRefuseThreads {
  TRefuseThreads() { SetThreadStartCheck(RefuseEveryThread); }
  ~TRefuseThreads() { SetThreadStartCheck(nullptr); }
};

TEST_F(WindowTest, RefusedWorkerThreadsAtStartMakeNoWindow) {
  {
    TRefuseThreads Refused;
    EXPECT_THROW(Form = std::make_unique<TMainWindow>(), std::system_error);
  }
  EXPECT_EQ(Form, nullptr);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(MultiCore, nullptr);
}

TEST_F(WindowTest, RefusedWorkerThreadsOnARebuildStopTheFramesAndEndWithAFailure) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(2));
  uint64_t Drawn = 0;
  // From inside the event loop, as the dialog's close rebuilds.
  QTimer::singleShot(0, &F, [&] {
    TRefuseThreads Refused;
    F.Rebuild();
    Drawn = F.FrameCount();
  });
  QTimer Guard;  // only keeps a broken build from hanging
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  Guard.start(60000);
  EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
  EXPECT_EQ(MultiCore, nullptr);
  EXPECT_FALSE(F.IdleRunning());
  EXPECT_EQ(F.FrameCount(), Drawn);
}

TEST_F(WindowTest, DefaultsAndCaptionAfterTheFirstFrames) {
  TMainWindow& F = MakeForm();
  EXPECT_EQ(F.Settings(), (TSettings{2, 2, true, 0}));
  EXPECT_TRUE(F.IdleRunning());
  ASSERT_TRUE(DrawFrames(3));
  const QRegularExpressionMatch Match = Caption.match(F.windowTitle());
  ASSERT_TRUE(Match.hasMatch()) << qPrintable(F.windowTitle());
  EXPECT_EQ(Match.captured(2).toInt(), UsableThreadCount(2));
  EXPECT_EQ(Match.captured(3), QStringLiteral("2"));
  EXPECT_EQ(Match.captured(4), QStringLiteral("400"));
  if (UsableThreadCount(2) == 2) {
    EXPECT_TRUE(F.windowTitle().endsWith(QStringLiteral("[2Thread 2Level(400 obj)]")));
  }
  // The frame's commands: one fill, then one sprite per object.
  EXPECT_EQ(F.Render()->Log().Count(), 401);
}

TEST_F(WindowTest, LevelZeroDrawsBlackFramesWithNoObjects) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(1));  // something was drawn before
  F.SetSettings({.FLevel = 0});
  F.Rebuild();
  ASSERT_TRUE(DrawFrames(2));
  EXPECT_EQ(F.ObjectCount(), 0);
  EXPECT_TRUE(F.windowTitle().endsWith(QStringLiteral("Level(0 obj)]"))) << qPrintable(F.windowTitle());
  const THogeBitmap& Target = F.Render()->Target();
  for (int32_t Y = 0; Y < Target.Height(); ++Y)
    for (int32_t X = 0; X < Target.Width(); ++X)
      ASSERT_EQ(Target.Rows()[Y][X] & 0x00FFFFFFu, 0u) << X << "," << Y;
}

TEST_F(WindowTest, LevelTenGivesTwoThousandObjectsAndCommands) {
  TMainWindow& F = MakeForm();
  F.SetSettings({.FLevel = 10});
  F.Rebuild();
  ASSERT_TRUE(DrawFrames(1));
  EXPECT_EQ(F.ObjectCount(), 2000);
  EXPECT_EQ(F.Render()->Log().Count(), 2001);
}

TEST_F(WindowTest, ThreadCountInCaptionIsTheWorkersActuallyRunning) {
  TMainWindow& F = MakeForm();
  F.SetSettings({.FThreadCount = 16, .FAssignProcessors = false});
  F.Rebuild();
  ASSERT_TRUE(DrawFrames(1));
  const QRegularExpressionMatch Match = Caption.match(F.windowTitle());
  ASSERT_TRUE(Match.hasMatch()) << qPrintable(F.windowTitle());
  EXPECT_EQ(Match.captured(2).toInt(), UsableThreadCount(16));
  ASSERT_NE(MultiCore, nullptr);
  EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(16));
}

TEST_F(WindowTest, WindowThatIsNotActiveDrawsNothing) {
  TMainWindow& F = MakeForm(false);
  for (int i = 0; i < 5; ++i)
    F.AppIdle();
  QCoreApplication::processEvents();
  EXPECT_EQ(F.FrameCount(), 0u);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Form1"));
  EXPECT_FALSE(F.IdleRunning());  // nothing to draw: the idle handler is not called

  // Shown, it animates; another window taking the activation stops it.
  F.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.isActiveWindow(); }));
  ASSERT_TRUE(DrawFrames(1));
  QWidget Other;
  ASSERT_TRUE(ActivateOther(Other));
  const uint64_t Frames = F.FrameCount();
  const QString Title = F.windowTitle();
  std::vector<uint32_t> Before(F.Render()->Target().Rows()[300], F.Render()->Target().Rows()[300] + 800);
  for (int i = 0; i < 5; ++i)
    F.AppIdle();
  QCoreApplication::processEvents();
  EXPECT_EQ(F.FrameCount(), Frames);
  EXPECT_EQ(F.windowTitle(), Title);
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), F.Render()->Target().Rows()[300]));
}

// Without a window manager nothing hands the activation back when the
// settings close; the window asks for it, or frames would stop for good.
TEST_F(WindowTest, ClosingTheSettingsGivesTheActivationBack) {
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(1));
  // Closes the settings as soon as they are open, as Cancel would.
  QTimer Closer;
  Closer.setInterval(5);
  QObject::connect(&Closer, &QTimer::timeout, [] {
    if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      Dialog->reject();
  });
  Closer.start();
  F.FormClick();
  Closer.stop();
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.isActiveWindow(); }));
  EXPECT_TRUE(DrawFrames(1));
}

TEST_F(WindowTest, PatternsChooseTheImages) {
  TMainWindow& F = MakeForm(false);
  for (int32_t Pattern = 0; Pattern < 5; ++Pattern) {
    F.SetSettings({.FPattern = Pattern});
    F.Rebuild();
    ASSERT_EQ(F.ObjectCount(), 400);
    for (int32_t i = 0; i < F.ObjectCount(); ++i)
      ASSERT_EQ(F.Object(i).Bitmap(), F.Bitmap(Pattern)) << "pattern " << Pattern;
  }
  F.SetSettings({.FPattern = MixedPattern});
  F.Rebuild();
  std::set<const THogeBitmap*> Used;
  for (int32_t i = 0; i < F.ObjectCount(); ++i) {
    Used.insert(F.Object(i).Bitmap());
    bool OneOfTheFive = false;
    for (int32_t Image = 0; Image < 5; ++Image)
      OneOfTheFive = OneOfTheFive || F.Object(i).Bitmap() == F.Bitmap(Image);
    ASSERT_TRUE(OneOfTheFive);
  }
  EXPECT_EQ(Used.size(), 5u);  // 400 draws below 5 miss one image with odds ~1e-38
}

TEST_F(WindowTest, RebuildPlacesEveryObjectAnewAndMakesNewWorkers) {
  TMainWindow& F = MakeForm(false);
  std::vector<std::pair<int32_t, int32_t>> Before;
  for (int32_t i = 0; i < F.ObjectCount(); ++i)
    Before.emplace_back(F.Object(i).X(), F.Object(i).Y());
  F.SetSettings({.FThreadCount = 1});
  F.Rebuild();
  ASSERT_NE(MultiCore, nullptr);
  EXPECT_EQ(MultiCore->ThreadCount(), 1);
  EXPECT_EQ(MultiCore->DispatchCount(), 0u);
  int Moved = 0;
  for (int32_t i = 0; i < F.ObjectCount(); ++i)
    Moved += std::make_pair(F.Object(i).X(), F.Object(i).Y()) != Before[size_t(i)];
  EXPECT_GT(Moved, 390);
}

TEST_F(WindowTest, ImagesComeFromTheCurrentFolderAndMissingOnesStaySmall) {
  Scene.Remove(3);
  Scene.Write(1, Filled(10, 7, qRgb(1, 2, 3)));
  TMainWindow& F = MakeForm(false);
  EXPECT_EQ(F.Bitmap(0)->Width(), 64);
  EXPECT_EQ(F.Bitmap(1)->Width(), 10);
  EXPECT_EQ(F.Bitmap(1)->Height(), 7);
  EXPECT_EQ(F.Bitmap(3)->Width(), 16);
  EXPECT_EQ(F.Bitmap(3)->Height(), 16);
}

TEST_F(WindowTest, FormDestroyFreesEverythingAndGivesTheTimerSlackBack) {
  const uint64_t SlackBefore = TTimerSlack::Current();
  TMainWindow& F = MakeForm();
  ASSERT_TRUE(DrawFrames(1));
  EXPECT_EQ(TTimerSlack::Current(), TTimerSlack::FrameLoopSlackNs);
  F.FormDestroy();
  EXPECT_EQ(MultiCore, nullptr);
  EXPECT_EQ(F.Render(), nullptr);
  EXPECT_EQ(F.ObjectCount(), 0);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(F.Bitmap(i), nullptr);
  EXPECT_FALSE(F.IdleRunning());
  EXPECT_EQ(TTimerSlack::Current(), SlackBefore);
  // Idle calls and paints after the teardown touch nothing; a second teardown is harmless.
  F.AppIdle();
  F.repaint();
  F.FormDestroy();
  Form.reset();
  EXPECT_EQ(MainWindow, nullptr);
}

// The picture on screen is the target: a blue pixel in the target is blue
// in the window's pixels, pixel for pixel; with --load as without.
TEST_F(WindowTest, ScreenShowsTheTargetPixelForPixel) {
  Scene.Write(0, Filled(64, 64, qRgb(0, 0, 255)));
  for (const int32_t Load : {0, 90}) {
#if defined(__SANITIZE_THREAD__)
    if (Load > 0)
      continue;  // a frame's render outlasts its period there: no tail fits (WindowLoadTest)
#endif
    TMainWindow& F = MakeForm();
    F.SetSettings({.FLevel = 1});  // short frames: room for a tail even under a sanitizer
    F.Rebuild();
    F.SetLoad(Load);
    ASSERT_TRUE(DrawFrames(2));
    if (Load > 0) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return F.Load()->Tails() >= 2; })) << "no tail ran";
    }
    const QImage Shown = F.screen()->grabWindow(F.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Shown.size(), QSize(800, 600));
    const THogeBitmap& Target = F.Render()->Target();
    int Blue = 0;
    for (int32_t Y = 0; Y < 600; ++Y)
      for (int32_t X = 0; X < 800; ++X) {
        const uint32_t Pixel = Target.Rows()[Y][X] & 0x00FFFFFFu;
        ASSERT_EQ(Shown.pixel(X, Y) & 0x00FFFFFFu, Pixel) << X << "," << Y << " under --load " << Load;
        Blue += Pixel == 0x0000FFu;
      }
    EXPECT_GT(Blue, 1000) << "--load " << Load;  // the scene did put blue sprites there
    Form.reset();
  }
}

struct TPlatformCase {
  const char* Name;
  bool CompositorChooses;
};

TEST(NaturalSize, OnlyAWaylandCompositorChoosesTheSize) {
  const TPlatformCase Cases[] = {{"wayland", true},   {"wayland-egl", true}, {"xcb", false},
                                 {"offscreen", false}, {"minimal", false},     {"", false}};
  for (const TPlatformCase& Case : Cases)
    EXPECT_EQ(CompositorChoosesSize(QLatin1String(Case.Name)), Case.CompositorChooses) << Case.Name;
}

// Where a compositor chooses the size (Wayland) both windows take any size
// from their own upwards: the main window shows its picture 1:1 in the
// middle on black and keeps animating, the dialog keeps its controls
// together in the middle, and both go back to their own size.
TEST_F(WindowTest, ALargerSizeShowsThePictureCentredOnBlack) {
  TMainWindow& F = MakeForm();
  HoldNaturalSize(F, QSize(800, 600), true);
  EXPECT_EQ(F.minimumSize(), QSize(800, 600));
  for (const QSize Size : {QSize(1000, 700), QSize(1281, 1023), QSize(800, 600)}) {
    F.resize(Size);
    ASSERT_TRUE(ProcessEventsUntil([&] { return F.size() == Size; }));
    ASSERT_TRUE(DrawFrames(2));
    const QString Fault = CentredPictureFault(F.grab().toImage(), F.Render()->Target());
    EXPECT_TRUE(Fault.isEmpty()) << qPrintable(Fault);
  }
}

TEST_F(WindowTest, ALargerDialogKeepsItsControlsTogetherInTheMiddle) {
  TMainWindow& F = MakeForm(false);
  TSettingsDialog Dialog(&F);
  HoldNaturalSize(Dialog, QSize(471, 224), true);
  Dialog.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Dialog.isVisible(); }));
  std::map<QWidget*, QPoint> Designed;
  for (QWidget* Child : Dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    Designed[Child] = Child->pos();
  ASSERT_FALSE(Designed.empty());
  for (const QSize Size : {QSize(600, 300), QSize(1000, 801), QSize(471, 224)}) {
    Dialog.resize(Size);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Dialog.size() == Size; }));
    const QPoint Shift = CentredOrigin(QSize(471, 224), Size);
    for (const auto& [Child, Place] : Designed)
      EXPECT_EQ(Child->pos(), Place + Shift) << qPrintable(Child->objectName()) << " at " << Size.width();
  }
}

// Only a press and a release of the left button, both seen in the client
// area, open the settings: a release whose press went elsewhere (Wayland's
// title bar, before the window grew under the pointer) opens nothing.
TEST_F(WindowTest, OnlyAClickThatStartsInTheWindowOpensTheSettings) {
  struct TClickCase {
    const char* Name;
    std::optional<QPoint> Press;  // none: the press was not the window's
    QPoint Release;
    Qt::MouseButton Button;
    bool Opens;
  };
  const TClickCase Cases[] = {
      {"press and release inside", QPoint(400, 300), QPoint(402, 301), Qt::LeftButton, true},
      {"release without its press", std::nullopt, QPoint(400, 300), Qt::LeftButton, false},
      {"press inside, release outside", QPoint(400, 300), QPoint(900, 300), Qt::LeftButton, false},
      {"press outside, release inside", QPoint(-5, 300), QPoint(400, 300), Qt::LeftButton, false},
      {"right button", QPoint(400, 300), QPoint(400, 300), Qt::RightButton, false},
      {"a second click inside", QPoint(10, 10), QPoint(10, 10), Qt::LeftButton, true},
  };
  TMainWindow& F = MakeForm();
  int Opened = 0;
  QTimer Closer;
  Closer.setInterval(5);
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++Opened;
      Dialog->reject();
    }
  });
  Closer.start();
  for (const TClickCase& Case : Cases) {
    const int Before = Opened;
    if (Case.Press)
      QTest::mousePress(&F, Case.Button, {}, *Case.Press);
    QTest::mouseRelease(&F, Case.Button, {}, Case.Release);
    QCoreApplication::processEvents();
    EXPECT_EQ(Opened - Before, Case.Opens ? 1 : 0) << Case.Name;
  }
}

// A window shown while another has the focus draws its first frame and
// caption at once (they are there before any activation could arrive),
// then stands still until it is active.
TEST_F(WindowTest, TheFirstFrameAndCaptionAreDrawnWhenShown) {
  TMainWindow& F = MakeForm(false);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Form1"));
  F.show();
  EXPECT_EQ(F.FrameCount(), 1u);
  EXPECT_TRUE(Caption.match(F.windowTitle()).hasMatch()) << qPrintable(F.windowTitle());
  ASSERT_TRUE(ProcessEventsUntil([&] { return F.isActiveWindow(); }));
  EXPECT_TRUE(DrawFrames(2));
}

}  // namespace
