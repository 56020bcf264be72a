#pragma once
// Telling the user, in one line, that there is no display to open a window on,
// instead of Qt's abort.

#include <QByteArray>
#include <QString>

// The display the windowing platform would use, judged from the environment
// alone: an empty result means there is one (or a platform that needs none);
// otherwise the line to print.
QString MissingDisplayMessage(const QByteArray& Platform, const QByteArray& X11Display,
                              const QByteArray& WaylandDisplay);

// The same, read from this process's environment, where Qt's -platform and
// -display arguments (empty: not given) stand in for QT_QPA_PLATFORM and
// DISPLAY, as they do for Qt.
QString MissingDisplayMessage(const QString& PlatformArgument, const QString& DisplayArgument);

// Turns Qt's fatal "no platform plugin could be initialised" (a display that
// is named but cannot be reached) into that one line, quoting the reason
// Qt's platform gave, and exit status 1. Qt's other platform messages during
// the start are held back. Installed around the QApplication's construction
// only.
void InstallStartupMessageHandler();
void RemoveStartupMessageHandler();
