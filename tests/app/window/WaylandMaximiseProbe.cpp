// Started by the Wayland test inside a compositor session: asks the main
// window and then the settings dialog to be maximised, as the decoration's
// button does, and reports each window's size and state afterwards. Exit
// status 0 when both kept their fixed size and are not maximised.
//
// With --configured-first, each request first goes to the compositor alone
// and the probe waits until the compositor has surely configured the
// maximised size, before Qt (and so the window's guard) sends its own: the
// order that Qt's own threads can make happen at any time.
#include "app/uMainWindow.h"
#include "app/uSettingsDialog.h"
#include "tests/app/window/ProbeLoop.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace {

// Long enough for several round trips to the compositor and back.
constexpr int SettleMs = 1500;
// xdg_toplevel's request number for set_maximized.
constexpr uint32_t SetMaximizedOpcode = 9;

bool ConfiguredFirst = false;

template <typename T>
T ClientCall(const char* Name) {
  void* Library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  T Call = Library != nullptr ? reinterpret_cast<T>(dlsym(Library, Name)) : nullptr;
  if (Library != nullptr)
    dlclose(Library);
  return Call;
}

// Sends set_maximized for Window and flushes it alone, then blocks the main
// thread (so nothing of Qt's answers) while the compositor configures.
bool SendMaximiseAlone(QWindow& Window) {
  using TMarshal = void* (*)(void*, uint32_t, const void*, uint32_t, uint32_t, ...);
  const auto Marshal = ClientCall<TMarshal>("wl_proxy_marshal_flags");
  const auto Version = ClientCall<uint32_t (*)(void*)>("wl_proxy_get_version");
  const auto Flush = ClientCall<int (*)(void*)>("wl_display_flush");
  QPlatformNativeInterface* Native = QGuiApplication::platformNativeInterface();
  void* Toplevel = Native->nativeResourceForWindow("xdg_toplevel", &Window);
  void* Display = Native->nativeResourceForIntegration("wl_display");
  if (Marshal == nullptr || Version == nullptr || Flush == nullptr || Toplevel == nullptr || Display == nullptr)
    return false;
  Marshal(Toplevel, SetMaximizedOpcode, nullptr, Version(Toplevel), 0);
  Flush(Display);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return true;
}

// Maximises Window through its native window, waits and says what came of it.
bool MaximiseAndReport(QWidget& Window, const char* Name) {
  const QSize Fixed = Window.size();
  if (!RunEventsUntil([&] { return Window.windowHandle() != nullptr && Window.windowHandle()->isExposed(); })) {
    std::printf("%s: never shown\n", Name);
    return false;
  }
  RunEventsFor(SettleMs);
  if (ConfiguredFirst && !SendMaximiseAlone(*Window.windowHandle())) {
    std::printf("%s: could not send the request alone\n", Name);
    return false;
  }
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
  ConfiguredFirst = argc > 1 && std::strcmp(argv[1], "--configured-first") == 0;
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::printf("not on Wayland but on %s\n", qPrintable(QGuiApplication::platformName()));
    return 2;
  }
  TMainWindow Form;
  Form.show();
  bool Kept = MaximiseAndReport(Form, "main window");
  bool DialogSeen = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<TSettingsDialog*>(QApplication::activeModalWidget());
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
