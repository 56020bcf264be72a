// Started by the Wayland test inside a compositor session: asks the main
// window and then the settings dialog to be maximised, as the decoration's
// button does, and reports each window's size and state afterwards. Exit
// status 0 when both kept their fixed size and are not maximised.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "tests/window/ProbeLoop.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// Long enough for several round trips to the compositor and back.
constexpr int SettleMs = 1500;

// Maximises Window through its native window, waits and says what came of it.
bool MaximiseAndReport(QWidget& Window, const char* Name) {
  const QSize Fixed = Window.size();
  if (!RunEventsUntil([&] { return Window.windowHandle() != nullptr && Window.windowHandle()->isExposed(); })) {
    std::printf("%s: never shown\n", Name);
    return false;
  }
  RunEventsFor(SettleMs);
  Window.windowHandle()->setWindowStates(Qt::WindowMaximized);
  RunEventsFor(SettleMs);
  const bool Maximised = Window.windowHandle()->windowStates().testFlag(Qt::WindowMaximized);
  std::printf("%s: %d x %d after a maximise request%s\n", Name, Window.width(), Window.height(),
              Maximised ? ", maximised" : "");
  std::fflush(stdout);
  return Window.size() == Fixed && !Maximised;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::printf("not on Wayland but on %s\n", qPrintable(QGuiApplication::platformName()));
    return 2;
  }
  TForm1 Form;
  Form.show();
  bool Kept = MaximiseAndReport(Form, "main window");
  bool DialogSeen = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget());
    if (Dialog == nullptr)
      return;
    DialogSeen = true;
    Kept = MaximiseAndReport(*Dialog, "settings dialog") && Kept;
    Dialog->reject();
  });
  Form.FormClick();
  if (!DialogSeen)
    std::printf("settings dialog: did not open\n");
  return Kept && DialogSeen ? 0 : 1;
}
