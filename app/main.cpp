// corebounce: a multi-core CPU-load generator that animates up to 2,000
// sprites, rendered in software across worker threads.

#include "app/uMainWindow.h"
#include "app/uAppIcon.h"
#include "app/uCommandLine.h"
#include "app/uDisplayCheck.h"
#include "app/uLaunchToken.h"
#include "app/uScreenshot.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace {

// Read with a bare core application, so that --help, --version and a bad
// option need no display and end before any window exists.
TCommandLine ReadCommandLine(int& argc, char** argv) {
  QCoreApplication Parsing(argc, argv);
  return ParseCommandLine(QCoreApplication::arguments());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("corebounce"));
  QCoreApplication::setApplicationVersion(QStringLiteral(COREBOUNCE_VERSION));
  const TCommandLine Line = ReadCommandLine(argc, argv);
  if (Line.ExitStatus) {
    std::fputs(qPrintable(Line.Text), *Line.ExitStatus == 0 ? stdout : stderr);
    return *Line.ExitStatus;
  }

  const QString NoDisplay = MissingDisplayMessage(Line.Options.Platform, Line.Options.Display);
  if (!NoDisplay.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(NoDisplay));
    return 1;
  }

  InstallStartupMessageHandler();
  QApplication App(argc, argv);  // takes Qt's own options, left in argv for it
  RemoveStartupMessageHandler();
  // Wayland finds the icon through the desktop file of this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(COREBOUNCE_APP_ID));
  QApplication::setWindowIcon(AppIcon());
  TakeLaunchToken(QGuiApplication::platformName());  // handed back when the window asks for the activation

  std::unique_ptr<TMainWindow> Window;
  try {
    Window = std::make_unique<TMainWindow>(Line.Options.Settings);
  } catch (const std::system_error& Refused) {
    std::fprintf(stderr, "corebounce: cannot run: %s\n", Refused.what());
    return EXIT_FAILURE;
  }
  Window->SetLoad(Line.Options.Load);
  Window->show();
  TScreenshotHook::Attach(*Window, Line.Options.Screenshot);  // owned by the window
  const int Result = App.exec();
  Window.reset();  // FormDestroy, while the application still exists
  return Result;
}
