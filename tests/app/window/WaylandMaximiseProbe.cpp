// Started by the Wayland test inside a compositor session: has the main
// window and then the settings dialog maximised, and reports how each took
// it. Exit status 0 when each took the maximised size, was drawn correctly
// there (the picture 1:1 centred on black, the dialog's controls centred)
// and came back to its own size when it asked for it with showNormal().
//
// How the maximise comes (the first argument):
//   --together          the program asks (as the decoration's button does)
//                       and withdraws at once, before any configure;
//   --configured-first  the program asks and waits for the maximised
//                       configure before it goes back;
//   --compositor CMD... the compositor maximises the active window on its
//                       own (CMD, e.g. a key binding pressed by xdotool).
#include "app/uMainWindow.h"
#include "app/uSettingsDialog.h"
#include "tests/app/window/CentredPicture.h"
#include "tests/app/window/ProbeLoop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Long enough for several round trips to the compositor and back.
constexpr int SettleMs = 1500;

enum class TMode { Together, ConfiguredFirst, Compositor };

TMode Mode = TMode::Together;
QStringList CompositorCommand;

bool Maximised(QWidget& Window) { return Window.windowHandle()->windowStates().testFlag(Qt::WindowMaximized); }

bool AskCompositor(const char* Name) {
  const int Status = QProcess::execute(CompositorCommand.first(), CompositorCommand.mid(1));
  if (Status != 0)
    std::printf("%s: %s ended with status %d\n", Name, qPrintable(CompositorCommand.join(QLatin1Char(' '))), Status);
  return Status == 0;
}

bool MaximisedAtNewSize(QWidget& Window, const QSize& Natural) {
  return Maximised(Window) && Window.size() != Natural;
}

// The key goes to Weston's X window, which xdotool gives the X focus just
// before; on a slow machine the first key after that focus change can reach
// Weston before the focus itself and is dropped. A key that was taken shows
// within a few seconds, so only then is it pressed again. False: the command
// failed, or the compositor never acted on its key (said in a line of its
// own: a session that cannot be judged, not a fault of the program, which
// cannot refuse a maximise a compositor configures).
bool PressTheCompositorsKey(QWidget& Window, const char* Name) {
  constexpr int Presses = 3;
  constexpr int KeyTakenWithinMs = 5000;
  for (int Press = 0; Press < Presses; ++Press) {
    if (!AskCompositor(Name))
      return false;
    QDeadlineTimer Bound(KeyTakenWithinMs);
    while (!Maximised(Window) && !Bound.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (Maximised(Window))
      return true;
  }
  std::printf("%s: the compositor did not act on its key (%d presses, %s)\n", Name, Presses,
              Window.isActiveWindow() ? "the window active" : "the window not active");
  return false;
}

// Empty when Window, now larger than Natural, draws its content as it should.
using TDrawnCheck = std::function<QString(QWidget& Window)>;

bool MaximiseAndReport(QWidget& Window, const char* Name, const TDrawnCheck& DrawnCorrectly) {
  const QSize Natural = Window.size();
  if (!RunEventsUntil([&] { return Window.windowHandle() != nullptr && Window.windowHandle()->isExposed(); })) {
    std::printf("%s: never shown\n", Name);
    return false;
  }
  RunEventsFor(SettleMs);
  if (Mode == TMode::Compositor) {
    // The compositor's key maximises the window that has its keyboard; on a
    // slow machine the focus may still be on its way to this one.
    Window.activateWindow();
    if (!RunEventsUntil([&] { return Window.isActiveWindow(); }))
      std::printf("%s: not active before the compositor's maximise\n", Name);
    if (!PressTheCompositorsKey(Window, Name))
      return false;
  } else {
    Window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    // Qt sends no withdrawal of a state the compositor has not configured
    // yet, so the window is maximised all the same.
    if (Mode == TMode::Together)
      Window.windowHandle()->setWindowStates(Qt::WindowNoState);
  }
  if (!RunEventsUntil([&] { return MaximisedAtNewSize(Window, Natural); })) {
    std::printf("%s: never maximised (%d x %d, %s, %s)\n", Name, Window.width(), Window.height(),
                Maximised(Window) ? "in the maximised state" : "not in the maximised state",
                Window.isActiveWindow() ? "active" : "not active");
    return false;
  }
  RunEventsFor(SettleMs);  // drawn at the new size for a while
  const QString Fault = DrawnCorrectly(Window);
  std::printf("%s: maximised to %d x %d, %s\n", Name, Window.width(), Window.height(),
              Fault.isEmpty() ? "drawn centred" : qPrintable(Fault));
  Window.showNormal();
  RunEventsUntil([&] { return !Maximised(Window) && Window.size() == Natural; });
  RunEventsFor(SettleMs);
  std::printf("%s: %d x %d after a maximise%s\n", Name, Window.width(), Window.height(),
              Maximised(Window) ? ", still maximised" : "");
  std::fflush(stdout);
  return Fault.isEmpty() && Window.size() == Natural && !Maximised(Window);
}

QString MainWindowFault(TMainWindow& Form) {
  const uint64_t Frames = Form.FrameCount();
  if (!RunEventsUntil([&] { return Form.FrameCount() >= Frames + 5; }))
    return QStringLiteral("no frames at the maximised size");
  return CentredPictureFault(Form.grab().toImage(), Form.Render()->Target());
}

QString DialogFault(QWidget& Dialog) {
  // SceneGroup's designed place is 4, 4 in the 471 x 224 dialog.
  const QWidget* Box = Dialog.findChild<QWidget*>(QStringLiteral("SceneGroup"));
  const QPoint Want = QPoint(4, 4) + CentredOrigin(QSize(471, 224), Dialog.size());
  if (Box == nullptr || Box->pos() != Want)
    return QStringLiteral("controls not centred");
  return {};
}

bool ReadMode(const QStringList& Arguments) {
  const QString First = Arguments.value(1);
  if (First == QLatin1String("--together"))
    Mode = TMode::Together;
  else if (First == QLatin1String("--configured-first"))
    Mode = TMode::ConfiguredFirst;
  else if (First == QLatin1String("--compositor") && Arguments.size() > 2)
    Mode = TMode::Compositor;
  else
    return false;
  CompositorCommand = Arguments.mid(2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (!ReadMode(QCoreApplication::arguments())) {
    std::printf("usage: wayland-maximise-probe --together | --configured-first | --compositor CMD...\n");
    return 2;
  }
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::printf("not on Wayland but on %s\n", qPrintable(QGuiApplication::platformName()));
    return 2;
  }
  TMainWindow Form;
  Form.show();
  bool Good = MaximiseAndReport(Form, "main window", [&](QWidget&) { return MainWindowFault(Form); });
  bool DialogSeen = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<TSettingsDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr)
      return;
    DialogSeen = true;
    Good = MaximiseAndReport(*Dialog, "settings dialog", DialogFault) && Good;
    Dialog->reject();
  });
  Form.FormClick();
  if (!DialogSeen)
    std::printf("settings dialog: did not open\n");
  return Good && DialogSeen ? 0 : 1;
}
