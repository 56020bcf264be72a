#include "app/uDisplayCheck.h"

#include <QByteArrayList>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

// Used as a printf format with one string argument, so it must keep exactly one %s.
const char* const Hint =
    "corebounce: no display to open its window on (%s); start it from a desktop session, "
    "or without one under a virtual X server: xvfb-run -a corebounce";

QString Line(const char* Why) { return QString::asprintf(Hint, Why); }

QtMessageHandler PreviousHandler = nullptr;
QString PlatformReason;  // the first message of Qt's platform plugins, shown only if the start fails

// Qt has no call that says whether its windowing platform can start; it ends
// the process with a fatal message when none can. That message, whatever its
// wording, then becomes the one line, with the reason Qt's platform gave.
void StartupHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  const bool Platform = Context.category != nullptr && qstrncmp(Context.category, "qt.qpa", 6) == 0;
  if (Type == QtFatalMsg) {
    const QString Reason =
        PlatformReason.isEmpty() ? Text.section(QLatin1Char('\n'), 0, 0).trimmed() : PlatformReason;
    const QString Why = QStringLiteral("the display could not be opened: %1").arg(Reason);
    std::fprintf(stderr, "%s\n", qPrintable(Line(qPrintable(Why))));
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (Platform) {
    if (PlatformReason.isEmpty())
      PlatformReason = QStringLiteral("%1: %2").arg(QLatin1String(Context.category), Text.simplified());
    return;
  }
  if (PreviousHandler != nullptr)
    PreviousHandler(Type, Context, Text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(Text));
}

}  // namespace

QString MissingDisplayMessage(const QByteArray& Platform, const QByteArray& X11Display,
                              const QByteArray& WaylandDisplay) {
  const bool HasX11 = !X11Display.isEmpty();
  const bool HasWayland = !WaylandDisplay.isEmpty();
  bool Named = false;
  // The platform is a list of candidates separated by ';', each with
  // options after ':'. Only the desktop platforms need a display; offscreen,
  // vnc and the like are not ours to judge.
  for (const QByteArray& Entry : Platform.split(';')) {
    // "xcb:option" is reduced to "xcb". With "wayland;xcb" and only an X11 display set, the first
    // entry fails and the second one returns success.
    const QByteArray Name = Entry.split(':').first().trimmed();
    if (Name.isEmpty())
      continue;
    Named = true;
    if (Name == "xcb" ? HasX11 : Name.startsWith("wayland") ? HasWayland : true)
      return {};
  }
  // With no platform named, either kind of display is enough.
  if (!Named && (HasX11 || HasWayland))
    return {};
  if (!Named)
    return Line("neither DISPLAY nor WAYLAND_DISPLAY is set");
  return Line(HasX11 || HasWayland ? "the platform named by -platform or QT_QPA_PLATFORM has no display"
                                   : "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

QString MissingDisplayMessage(const QString& PlatformArgument, const QString& DisplayArgument) {
  // An option wins over its variable; an unset variable reads as empty, the same as one set to
  // nothing.
  const auto Given = [](const QString& Argument, const char* Variable) {
    return Argument.isEmpty() ? qgetenv(Variable) : Argument.toLocal8Bit();
  };
  return MissingDisplayMessage(Given(PlatformArgument, "QT_QPA_PLATFORM"), Given(DisplayArgument, "DISPLAY"),
                               qgetenv("WAYLAND_DISPLAY"));
}

void InstallStartupMessageHandler() { PreviousHandler = qInstallMessageHandler(StartupHandler); }

void RemoveStartupMessageHandler() {
  qInstallMessageHandler(PreviousHandler);
  PlatformReason.clear();
}
