// corebounce: a multi-core CPU-load generator that animates up to 2,000
// sprites, rendered in software across worker threads.

#include "app/Unit1.h"
#include "app/uAppIcon.h"
#include "app/uDisplayCheck.h"
#include "app/uScreenshot.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  const QString NoDisplay = MissingDisplayMessage();
  if (!NoDisplay.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(NoDisplay));
    return 1;
  }

  InstallStartupMessageHandler();
  QApplication App(argc, argv);
  RemoveStartupMessageHandler();
  QApplication::setApplicationName(QStringLiteral("corebounce"));
  QApplication::setApplicationVersion(QStringLiteral(COREBOUNCE_VERSION));
  // Wayland finds the icon through the desktop file of this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(COREBOUNCE_APP_ID));
  QApplication::setWindowIcon(AppIcon());

  auto MainWindow = std::make_unique<TForm1>();
  MainWindow->show();
  TScreenshotHook::FromEnvironment(*MainWindow);  // owned by the window
  const int Result = App.exec();
  MainWindow.reset();  // FormDestroy, while the application still exists
  return Result;
}
