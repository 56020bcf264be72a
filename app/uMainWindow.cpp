#include "app/uMainWindow.h"

#include "app/uSettingsDialog.h"
#include "app/uCentre.h"
#include "app/uNaturalSize.h"
#include "app/uPacing.h"
#include "app/uPresent.h"
#include "load/uLoadJob.h"
#include "scene/uRandom.h"
#include "multicore/uMultiCore.h"
#include "multicore/uWakeAheadWait.h"
#include "ui_uMainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

TMainWindow* MainWindow = nullptr;

namespace {

QString FrameCaption(int64_t ElapsedMs, int32_t Threads, int32_t Level, int32_t Objects) {
  return QString::asprintf("RenderTime %2dms [%dThread %dLevel(%d obj)]", int(ElapsedMs), Threads,
                           Level, Objects);
}

}  // namespace

TMainWindow::TMainWindow(const TSettings& Settings, QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TMainWindow>()), FSettings(Settings) {
  ui->setupUi(this);
  // Single border, system menu and minimise; no maximise, fixed size (on
  // Wayland the compositor may still make it larger: see uNaturalSize.h).
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  HoldNaturalSize(*this, QSize(SceneWidth, SceneHeight));
  QFont FormFont = font();
  FormFont.setPixelSize(11);
  setFont(FormFont);
  setBackgroundRole(QPalette::Button);
  // The picture covers the whole client area: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  new TCentreOnScreen(*this);  // on its screen, with its frame once it has one
  if (MainWindow == nullptr)
    MainWindow = this;
  try {
    FormCreate();
  } catch (...) {
    // No window is made (the worker threads were refused): none is named.
    if (MainWindow == this)
      MainWindow = nullptr;
    throw;
  }
}

TMainWindow::~TMainWindow() {
  FormDestroy();
  if (MainWindow == this)
    MainWindow = nullptr;
}

void TMainWindow::FormCreate() {
  Randomize();
  CreateMultiCore(FSettings.FThreadCount, FSettings.FAssignProcessors);
  FRender = std::make_unique<THogeRender>();
  FRender->SetSize(SceneWidth, SceneHeight);
  // What shows before the first frame (an expose, an inactive start) is opaque black too.
  FRender->Target().FillRows(OpaqueBlack, 0, SceneHeight);
  FSprites = std::make_unique<TSceneSprites>();
  std::vector<std::string> Unused;  // a missing image stays 16 x 16, without a word
  FSprites->LoadFolder(".", Unused);
  CreateObjects();
  // The idle handler: called again whenever no event is waiting, while a
  // frame can be drawn.
  FIdleTimer.setInterval(0);
  connect(&FIdleTimer, &QTimer::timeout, this, &TMainWindow::AppIdle);
  UpdateIdle();
  FTimerSlack.Hold();
}

void TMainWindow::CreateObjects() {
  const TSceneImages Images = FSprites ? FSprites->Images() : TSceneImages{};
  FScene = TScene(Images, FSettings.FLevel, FSettings.FPattern);
  FObjectCount = FScene.Objects();
}

void TMainWindow::FreeObjects() {
  // No table of freed objects is left behind for a frame to walk.
  FScene = TScene();
  FObjectCount = 0;
}

void TMainWindow::RecordScene() {
  FScene.Record(*FRender);
}

bool TMainWindow::CanDrawFrame() const {
  // A modal dialog that has just opened takes the activation only when its
  // event arrives; until then this window still reads as active.
  return FRender && !FFrameFailed && isActiveWindow() && QApplication::activeModalWidget() == nullptr;
}

void TMainWindow::UpdateIdle() {
  if (!CanDrawFrame())
    FIdleTimer.stop();
  else if (!FIdleTimer.isActive())
    FIdleTimer.start();
}

void TMainWindow::AppIdle() {
  if (!CanDrawFrame()) {
    FIdleTimer.stop();  // started again by the event that makes a frame possible
    return;
  }
  DrawFrame();
}

void TMainWindow::DrawFrame() {
  RecordScene();
  const int64_t T0 = MillisecondClock();
  const int64_t RenderStartNs = MonotonicNs();
  try {
    FRender->Render(MultiCore);  // the window's own pool (CreateMultiCore)
  } catch (const std::exception& Error) {
    StopAfterFailedFrame(Error.what());
    return;
  } catch (...) {
    StopAfterFailedFrame("unknown exception");
    return;
  }
  const int64_t Elapsed = MillisecondClock() - T0;
  // The tail works while this thread presents the frame; it is over
  // before the pacing's wait ends, and the workers rest parked from there.
  if (FLoad && MultiCore != nullptr)
    FLoad->Start(FRender->Log(), *MultiCore, FramePeriodMs * 1'000'000, RenderStartNs,
                 NextFrameStartMs(FLastFrame) * 1'000'000, FFrameCount);
  const int32_t Threads = MultiCore != nullptr ? MultiCore->ThreadCount() : 0;
  setWindowTitle(FrameCaption(Elapsed, Threads, FSettings.FLevel, FObjectCount));
  repaint();
  ++FFrameCount;
  if (FLoad)
    FLoad->Finish();
  PaceUntilNextFrame();
  FLastFrame = MillisecondClock();
}

void TMainWindow::PaceUntilNextFrame() {
  // The workers are woken ahead of the next frame, its wake-up lead before
  // it is due, so that they are up when it starts. Should that frame not
  // come (the dialog opens, the window is deactivated), they go back to
  // sleep on their own a little after it was due.
  TWakeAheadWait Ahead(MultiCore, NextFrameStartMs(FLastFrame) * 1'000'000);  // MillisecondClock's nanoseconds
  PaceFrame(FLastFrame, MillisecondClock, [&] {
    std::this_thread::sleep_for(std::chrono::nanoseconds(Ahead.Step(StandbyClockNs(), 1'000'000)));
  });
  Ahead.Finish();
}

void TMainWindow::StopAfterFailedFrame(const char* What) {
  // The band jobs never raise, so a frame that does is a fault of the
  // program.
  StopFrames(std::string("a frame failed to render (") + What + ")");
}

void TMainWindow::StopFrames(const std::string& Why) {
  // No more frames, one line saying why, and the application ends with a
  // failure status through its own event loop, which lets the window free
  // the pool and the scene as on any close. (Letting an exception through
  // would unwind Qt's event dispatch, which it does not support.)
  FFrameFailed = true;
  FIdleTimer.stop();
  std::fprintf(stderr, "corebounce: %s; stopping\n", Why.c_str());
  QCoreApplication::exit(EXIT_FAILURE);
}

void TMainWindow::SetLoad(int32_t Percent) {
  if (Percent > 0)
    FLoad = std::make_unique<TWindowLoad>(Percent);
  else
    FLoad.reset();
}

void TMainWindow::Rebuild() {
  FreeMultiCore();
  try {
    CreateMultiCore(FSettings.FThreadCount, FSettings.FAssignProcessors);
  } catch (const std::system_error& Refused) {
    // MultiCore is null and every thread of the refused pool is joined.
    StopFrames(std::string("cannot run: ") + Refused.what());
  }
  FreeObjects();
  CreateObjects();
}

void TMainWindow::FormClick() {
  // The dialog edits a copy of the settings; they come back however it
  // closes (Cancel and the close box leave the copy untouched).
  QPointer<TMainWindow> Alive(this);
  QPointer<TSettingsDialog> Dialog = new TSettingsDialog(this);
  Dialog->SetSettings(FSettings);
  Dialog->exec();
  if (Dialog) {
    FSettings = Dialog->Settings();
    delete Dialog;
  }
  if (!Alive)
    return;  // the window was destroyed while the dialog was open
  // Always a new pool and new sprites, also after Cancel.
  Rebuild();
  // Without a window manager nothing gives the window back its activation,
  // and frames are drawn only while it is active.
  activateWindow();
  UpdateIdle();  // the activation may never have left this window
}

void TMainWindow::FormDestroy() {
  if (FDestroyed)
    return;
  FDestroyed = true;
  FIdleTimer.stop();
  FLoad.reset();  // no tail is out between frames
  FRender.reset();
  FSprites.reset();
  FreeObjects();
  FreeMultiCore();
  FTimerSlack.Release();
}

void TMainWindow::paintEvent(QPaintEvent*) {
  if (!FRender)
    return;
  QPainter Painter(this);
  PresentFrame(Painter, FRender->Target(), size());
}

void TMainWindow::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton)
    FClickStarted = rect().contains(Event->position().toPoint());
  QWidget::mousePressEvent(Event);
}

// A click is a press and a release of the left button, both in the client
// area. A release alone is none: on Wayland the press on the title bar's
// maximise button goes to Qt's decoration, and when the window grows under
// the pointer the release lands in the client area.
void TMainWindow::mouseReleaseEvent(QMouseEvent* Event) {
  const bool Click = Event->button() == Qt::LeftButton && FClickStarted &&
                     rect().contains(Event->position().toPoint());
  if (Event->button() == Qt::LeftButton)
    FClickStarted = false;
  if (Click)
    FormClick();
  else
    QWidget::mouseReleaseEvent(Event);
}

bool TMainWindow::event(QEvent* Event) {
  const bool Result = QWidget::event(Event);
  switch (Event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
      UpdateIdle();
      break;
    default:
      break;
  }
  return Result;
}

void TMainWindow::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The first frame and its caption are drawn when the window is shown,
  // active or not (a desktop may start it without focus); after that frames
  // are drawn only while it is active.
  if (FFrameCount == 0 && FRender && !FFrameFailed)
    DrawFrame();
  // A new main window is not necessarily active on Linux (never without a
  // window manager), and frames are drawn only while it is.
  activateWindow();
  // Asked once more when the show is done: only then does a Wayland window
  // have its toplevel, through which Qt hands back the launch's activation
  // token (see uLaunchToken.h); asked here, the request has nowhere to go.
  QTimer::singleShot(0, this, [this] { activateWindow(); });
}
