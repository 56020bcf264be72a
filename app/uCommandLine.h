#pragma once
// The program's command line: the settings to start with and, for the
// screenshot script, a screenshot to take. Read before any window or display
// is needed, so --help, --version and a bad option work without a desktop.
// Qt's standard options (-platform, -style, ...) are let through for the
// QApplication.

#include "app/uScreenshot.h"
#include "app/uWindowLoad.h"
#include "scene/uSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

constexpr int32_t MaxScreenshotFrames = 1000000;

struct TStartOptions {
  TSettings Settings;
  TScreenshotRequest Screenshot;  // no file name: no screenshot
  // --load: per cent of each worker's frame period to use; 0: off.
  int32_t Load = 0;
  // Qt's -platform and -display, empty when not given: the display is
  // looked for before the QApplication that takes them exists.
  QString Platform, Display;
};

struct TCommandLine {
  // Set when the program ends at once: 0 after --help or --version, with
  // Text for standard output; 2 for a bad command line, with Text the one
  // line for standard error. Text ends with a line break. Unset: start with
  // Options.
  std::optional<int> ExitStatus;
  QString Text;
  TStartOptions Options;
};

// Arguments as QCoreApplication::arguments() gives them, program name first.
// The help and version texts use the application's name and version.
TCommandLine ParseCommandLine(const QStringList& Arguments);
