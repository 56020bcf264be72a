/*
 * Brings up a private nested GNOME Shell for tests and talks to it through an extension's D-Bus
 * hooks. Start works in a fixed order, since each step leans on the one before: Xvfb, the files
 * and variables, both buses, the settings, the shell, then its hooks. Call runs the gdbus line
 * that CommandLine builds and unpacks the printed reply; Act, Windows and WorkArea are built on
 * it. WaitFor is the polling loop behind the waits, and failures travel as text, with an empty
 * string meaning success.
 */
#include "tests/app/window/GnomeSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QProcess>

#include <chrono>
#include <thread>

namespace {

// Used twice, for the shell's --wayland-display and for the clients' WAYLAND_DISPLAY: clients find
// the compositor only while both are the same.
const char* const WaylandSocket = "gnome-test";
// Path, interface and uuid have to agree with the extension's own. With a wrong one the hooks stay
// silent and Start gives up after its wait for WorkArea.
const char* const HooksPath = "/io/github/corebounce/TestShell";
const char* const HooksInterface = "io.github.corebounce.TestShell";
const char* const HooksUuid = "corebounce-test-hooks@corebounce.github.io";

// Only what gnome-shell asks of the system bus (accounts, login, network,
// ...): none of those services runs, so each call fails at once, as on a
// machine without them, instead of reaching the machine's own bus.
const char* const SystemBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// False when the file cannot be opened or takes fewer bytes than given. An existing file is
// replaced.
bool WriteFile(const QString& Path, const QByteArray& Text, bool Executable = false) {
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Text) != Text.size())
    return false;
  if (Executable)
    File.setPermissions(File.permissions() | QFileDevice::ExeOwner);
  return true;
}

// Copies the files directly in From, without subfolders. QFile::copy does not overwrite, so a file
// already in To makes it return false.
bool CopyFolder(const QString& From, const QString& To) {
  if (!QDir().mkpath(To))
    return false;
  for (const QString& Name : QDir(From).entryList(QDir::Files))
    if (!QFile::copy(QDir(From).filePath(Name), QDir(To).filePath(Name)))
      return false;
  return true;
}

// gdbus prints the reply as a GVariant tuple: () for none, ('text',) for a
// string, with \\ and \' escaped in it.
QString ReplyText(const QString& Printed) {
  const QString Reply = Printed.trimmed();
  // A reply without text, such as (), gives an empty string here.
  if (!Reply.startsWith(QLatin1String("('")) || !Reply.endsWith(QLatin1String("',)")))
    return {};
  QString Text;
  // Drops the two characters in front and the three behind: ('ab',) has 7, so mid(2, 2) leaves ab.
  const QString Quoted = Reply.mid(2, Reply.size() - 5);
  for (qsizetype i = 0; i < Quoted.size(); ++i)
    Text += Quoted[i] == QLatin1Char('\\') && i + 1 < Quoted.size() ? Quoted[++i] : Quoted[i];
  return Text;
}

}  // namespace

// Done is asked before the clock is looked at, so it runs at least once. The time Done itself
// takes is not cut short: with a slow Call inside, the wait can outlast Seconds.
bool WaitFor(const std::function<bool()>& Done, int Seconds) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Until)
      return false;
    // Events, so that the session's programs' output is read: a program
    // whose pipe is full stops (the session bus among them).
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // processEvents returns early when nothing is pending; without the sleep the loop would spin
    // on a whole core.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Missing members count as 0, so a window without a frame gives an empty rectangle, which callers
// can test with isEmpty.
QRect FrameOf(const QJsonObject& Window) {
  const QJsonObject F = Window.value(QStringLiteral("frame")).toObject();
  return {F.value(QStringLiteral("x")).toInt(), F.value(QStringLiteral("y")).toInt(),
          F.value(QStringLiteral("width")).toInt(), F.value(QStringLiteral("height")).toInt()};
}


QString TGnomeSession::Missing() {
  const QString Programs = MissingPrograms({QStringLiteral("Xvfb"), QStringLiteral("gnome-shell"),
                                            QStringLiteral("dbus-daemon"), QStringLiteral("gsettings"),
                                            QStringLiteral("gdbus")});
  if (!Programs.isEmpty())
    return Programs;
  const QDir Platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  if (Platforms.entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
    return QStringLiteral("Qt's Wayland platform (qt6-wayland) missing");
  return {};
}

// DesktopId is used whole, suffix included: for x.desktop the script is x.desktop.sh in the home,
// and the entry itself is x.desktop.
void TGnomeSession::InstallApplication(const QString& DesktopId, const QString& Name, const QString& Script) {
  const QDir Home(FHome.path());
  Home.mkpath(QStringLiteral(".local/share/applications"));
  Home.mkpath(QStringLiteral("launched"));
  const QString ScriptPath = Home.filePath(DesktopId + QStringLiteral(".sh"));
  // Executable, because the entry's Exec names the script itself and no interpreter.
  WriteFile(ScriptPath, Script.toUtf8(), true);
  // Path makes the launched folder the script's working directory, so files it writes by relative
  // name land there. The three values go in with one arg call, so a % sign in one of them is not
  // taken for a placeholder.
  const QString Entry = QStringLiteral(
                            "[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n"
                            "StartupNotify=true\nTerminal=false\n")
                            .arg(Name, ScriptPath, Home.filePath(QStringLiteral("launched")));
  WriteFile(Home.filePath(QStringLiteral(".local/share/applications/") + DesktopId), Entry.toUtf8());
}

QString TGnomeSession::Start() {
  if (!FHome.isValid())
    return QStringLiteral("no home folder");
  QString Failed = FDisplay.StartXvfb();
  if (!Failed.isEmpty())
    return Failed;
  const QDir Runtime(FDisplay.RuntimeFolder());
  const QString Home = FHome.path();
  const QString SystemBus = Runtime.filePath(QStringLiteral("system-bus"));
  const QString SessionBus = Runtime.filePath(QStringLiteral("session-bus"));
  const QString SystemConfig = Runtime.filePath(QStringLiteral("system-bus.conf"));
  if (!WriteFile(SystemConfig, QString::fromLatin1(SystemBusConfig).arg(SystemBus).toUtf8()))
    return QStringLiteral("cannot write the system bus's configuration");
  if (!CopyFolder(QStringLiteral(COREBOUNCE_GNOME_HOOKS),
                  Home + QStringLiteral("/.local/share/gnome-shell/extensions/") + QLatin1String(HooksUuid)))
    return QStringLiteral("cannot install the test hooks extension");

  FDisplay.SetVariable(QStringLiteral("HOME"), Home);
  FDisplay.SetVariable(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/.config"));
  // Has to stay the folder that InstallApplication and the extension's copy above write to, or the
  // shell finds neither.
  FDisplay.SetVariable(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/.local/share"));
  FDisplay.SetVariable(QStringLiteral("XDG_CACHE_HOME"), Home + QStringLiteral("/.cache"));
  FDisplay.SetVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
  FDisplay.SetVariable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + SystemBus);
  FDisplay.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + SessionBus);
  FDisplay.SetVariable(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"), QStringLiteral("1280x1024"));
  // The launched programs are not under test for leaks or races of Qt's
  // platform plugin (as in RunClient).
  FDisplay.SetVariable(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  FDisplay.SetVariable(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0:die_after_fork=0"));

  // With --nofork the daemon stays the process that was started instead of leaving a detached one
  // behind.
  Failed = FDisplay.Start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + SystemConfig});
  if (Failed.isEmpty())
    Failed = FDisplay.Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--session"),
                                                            QStringLiteral("--address=unix:path=") + SessionBus});
  if (!Failed.isEmpty())
    return Failed;
  // A started daemon is not yet a listening one. The socket files show that it is, and gsettings
  // and the shell need the buses.
  if (!WaitFor([&] { return QFileInfo::exists(SystemBus) && QFileInfo::exists(SessionBus); }, 30))
    return QStringLiteral("the buses did not start: ") + FDisplay.Log();

  // The extension is enabled, and the welcome tour kept away, in the
  // session's own settings (dconf under the session's home).
  QProcess Settings;
  Settings.setProcessEnvironment(FDisplay.Environment());
  // Merged, so that readAll below also holds what gsettings wrote to its error output.
  Settings.setProcessChannelMode(QProcess::MergedChannels);
  // Values are in GVariant text form, hence the inner quotes: a list of one string, and a string.
  // They are set before the shell starts, so it finds them when it first reads its settings.
  const QList<QStringList> Keys = {
      {QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions"),
       QStringLiteral("['%1']").arg(QLatin1String(HooksUuid))},
      {QStringLiteral("org.gnome.shell"), QStringLiteral("welcome-dialog-last-shown-version"), QStringLiteral("'999'")},
  };
  for (const QStringList& Key : Keys) {
    // One QProcess serves both keys, which works because each run has finished before the next
    // start.
    Settings.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + Key);
    if (!Settings.waitForFinished(30000) || Settings.exitCode() != 0)
      return QStringLiteral("gsettings set %1 failed: %2").arg(Key.join(QLatin1Char(' ')),
                                                                 QString::fromLocal8Bit(Settings.readAll()));
  }

  Failed = FDisplay.Start(QStringLiteral("gnome-shell"),
                          {QStringLiteral("--nested"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                           QStringLiteral("--wayland-display=") + QLatin1String(WaylandSocket)});
  if (!Failed.isEmpty())
    return Failed;
  QString Error;
  // WorkArea serves as the sign of life because it answers with text once the extension is loaded.
  // Each try overwrites Error, so the message shows the last one.
  if (!WaitFor([&] { return !Call(QStringLiteral("WorkArea"), {}, &Error).isEmpty(); }))
    return QStringLiteral("gnome-shell did not answer on its hooks (%1): %2").arg(Error, FDisplay.Log());
  // GNOME's start ends in the overview; the tests start from the desktop.
  const auto ShellIs = [&](const char* State) { return Call(QStringLiteral("Shell")).contains(QLatin1String(State)); };
  // ShellIs compares plain text, not parsed JSON: a space after the colon in the hook's reply
  // would make it never match.
  if (!WaitFor([&] { return ShellIs("\"startingUp\":false"); }))
    return QStringLiteral("gnome-shell did not finish its start: ") + Call(QStringLiteral("Shell"));
  Call(QStringLiteral("Overview"), {false});
  // The request's return is not taken as proof; the shell's own state has to say that the overview
  // has gone.
  if (!WaitFor([&] { return ShellIs("\"overview\":false"); }))
    return QStringLiteral("gnome-shell's overview did not go: ") + Call(QStringLiteral("Shell"));
  return {};
}

// Works on a copy, so the Wayland variables reach clients only, not the programs started through
// FDisplay.
QProcessEnvironment TGnomeSession::ClientEnvironment() const {
  QProcessEnvironment Env = FDisplay.Environment();
  Env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(WaylandSocket));
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  return Env;
}

// An empty return alone does not tell a hook without a result from a failed call. It blocks until
// gdbus ends, for up to 60 s.
QString TGnomeSession::Call(const QString& Method, const QVariantList& Arguments, QString* Error) {
  // Through gdbus rather than Qt's D-Bus module, whose own thread an
  // uninstrumented Qt would show ThreadSanitizer as racing with this one.
  QStringList Line = CommandLine(Method);
  for (const QVariant& Argument : Arguments)
    Line << (Argument.typeId() == QMetaType::Bool ? QString::fromLatin1(Argument.toBool() ? "true" : "false")
                                                   : Argument.toString());
  QProcess Gdbus;
  Gdbus.setProcessEnvironment(FDisplay.Environment());
  Gdbus.start(Line.first(), Line.mid(1));
  // The exit status is checked as well, since the exit code means nothing after a crash.
  const bool Answered = Gdbus.waitForFinished(60000) && Gdbus.exitStatus() == QProcess::NormalExit &&
                        Gdbus.exitCode() == 0;
  const QString Printed = QString::fromUtf8(Gdbus.readAllStandardOutput());
  if (Error != nullptr)
    *Error = Answered ? QString() : QString::fromLocal8Bit(Gdbus.readAllStandardError()).trimmed();
  return Answered ? ReplyText(Printed) : QString();
}

QString TGnomeSession::Act(const QString& Method, const QVariantList& Arguments) {
  QString Error;
  // The hook's text is dropped; Call clears Error on success, which makes the return empty.
  Call(Method, Arguments, &Error);
  return Error;
}

QJsonArray TGnomeSession::Windows() {
  // A failed call gives empty text, which parses to no document and so to an empty array: it looks
  // the same as no windows.
  return QJsonDocument::fromJson(Call(QStringLiteral("Windows")).toUtf8()).array();
}

QRect TGnomeSession::WorkArea() {
  // The hook replies with the bare rectangle, so it is wrapped under the frame key that FrameOf
  // reads.
  return FrameOf(QJsonObject{{QStringLiteral("frame"),
                              QJsonDocument::fromJson(Call(QStringLiteral("WorkArea")).toUtf8()).object()}});
}

// The program comes first and its arguments after, the split Call makes. The method goes last so
// that a caller can append the hook's arguments.
QStringList TGnomeSession::CommandLine(const QString& Method) const {
  // gdbus's short options: a Qt program that runs it would take --session
  // for Qt's own -session option.
  return {QStringLiteral("gdbus"), QStringLiteral("call"),   QStringLiteral("-e"),
          QStringLiteral("-d"),    QStringLiteral("org.gnome.Shell"), QStringLiteral("-o"),
          QLatin1String(HooksPath), QStringLiteral("-m"),    QLatin1String(HooksInterface) + QLatin1Char('.') + Method};
}
