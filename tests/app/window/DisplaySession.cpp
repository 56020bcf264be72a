/*
 * Runs helper programs as child processes on a private X display and reports failures as text,
 * with an empty string for success. StartXvfb has to come first, since it learns the display
 * number that Environment() passes to everything started later. Programs begun through the session
 * are kept in one list, which the destructor ends and Log() reads. RunClient stands apart: it runs
 * one program to its end within a time limit, and RunUnderOpenbox joins the two.
 */
#include "tests/app/window/DisplaySession.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <thread>

TDisplaySession::~TDisplaySession() {
  // Last started, first ended, so that programs using the display go before the Xvfb that serves
  // it.
  for (auto Process = FProcesses.rbegin(); Process != FProcesses.rend(); ++Process) {
    Process->terminate();
    if (!Process->waitForFinished(10000)) {
      Process->kill();
      Process->waitForFinished();
    }
  }
}

QString TDisplaySession::StartXvfb() {
  if (!FRuntime.isValid())
    return QStringLiteral("no runtime folder");
  QProcess& Xvfb = FProcesses.emplace_back();
  // Xvfb picks a free display and writes its number on the descriptor given.
  Xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                      QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  // The display number is the first output expected, so its arrival also tells that the server is
  // up.
  if (!Xvfb.waitForReadyRead(30000))
    return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(Xvfb.readAllStandardError());
  // The line \"5\\n\" becomes \":5\".
  FDisplay = QLatin1Char(':') + QString::fromLatin1(Xvfb.readLine()).trimmed();
  return {};
}

QProcess& TDisplaySession::StartWith(const QProcessEnvironment& Env, const QString& Program,
                                     const QStringList& Arguments) {
  // A std::list never moves its elements, so the returned reference stays valid while more
  // processes are added.
  QProcess& Process = FProcesses.emplace_back();
  Process.setProcessEnvironment(Env);
  Process.setProcessChannelMode(QProcess::MergedChannels);
  Process.start(Program, Arguments);
  return Process;
}

QString TDisplaySession::Start(const QString& Program, const QStringList& Arguments, const QString& Ready) {
  QProcess& Process = StartWith(Environment(), Program, Arguments);
  if (!Process.waitForStarted(30000))
    return Program + QStringLiteral(" did not start");
  if (Ready.isEmpty())
    return {};
  const QString ReadyPath = QDir(FRuntime.path()).filePath(Ready);
  // At most 1500 rounds of 20 ms, about 30 seconds. The check after the loop decides the result,
  // whatever ended the wait.
  for (int i = 0; i < 1500 && !QFileInfo::exists(ReadyPath) && Process.state() == QProcess::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!QFileInfo::exists(ReadyPath))
    return Program + QStringLiteral(" did not get ready: ") + QString::fromLocal8Bit(Process.readAll());
  return {};
}

QString TDisplaySession::StartOpenbox() {
  // Openbox runs its start-up command once it manages the screen.
  const QString Ready = QStringLiteral("openbox-ready");
  // The touched path must be the one Start() builds from Ready, or the wait would run out although
  // openbox is up.
  return Start(QStringLiteral("openbox"),
               {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                QStringLiteral("touch '%1'").arg(QDir(FRuntime.path()).filePath(Ready))},
               Ready);
}

QString TDisplaySession::Log() {
  QString Result;
  for (QProcess& Process : FProcesses) {
    // readAll() empties the buffer, so a later call reports only what has come in since.
    Result += Process.program() + QStringLiteral(": ") + QString::fromLocal8Bit(Process.readAll());
    if (Process.state() == QProcess::NotRunning)
      Result += QStringLiteral(" (ended)");
    Result += QLatin1Char('\n');
  }
  return Result;
}

QProcessEnvironment TDisplaySession::Environment() const {
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // Otherwise a client could connect to the Wayland session the tests were started from.
  Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Env.insert(QStringLiteral("DISPLAY"), FDisplay);
  Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
  // Inserted last, so a variable set for the session overrides the inherited value and even
  // DISPLAY.
  Env.insert(FVariables);
  return Env;
}

// Reaches only environments built afterwards; programs already running keep theirs.
void TDisplaySession::SetVariable(const QString& Name, const QString& Value) { FVariables.insert(Name, Value); }

TClientRun RunClient(const QString& Program, QProcessEnvironment Environment, const QStringList& Arguments) {
  // Qt's platform plugins are not ours: their leaks and the races of their
  // uninstrumented threads are not what these tests are about. A probe that
  // starts a helper (xdotool, gdbus) forks from its many threads and the
  // child only execs, which ThreadSanitizer would otherwise refuse.
  Environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  Environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0:die_after_fork=0"));
  // Declared before Client, so the folder is removed only after the process object is gone.
  QTemporaryDir Folder;
  QProcess Client;
  Client.setProcessEnvironment(Environment);
  Client.setWorkingDirectory(Folder.path());
  Client.setProcessChannelMode(QProcess::MergedChannels);
  Client.start(Program, Arguments);
  TClientRun Result;
  Result.Finished = Client.waitForFinished(120000);
  if (!Result.Finished) {
    Client.kill();
    Client.waitForFinished();
  }
  Result.Output = QString::fromLocal8Bit(Client.readAll());
  // exitCode() means nothing after a crash, so ExitCode stays -1 both then and after a kill.
  if (Result.Finished && Client.exitStatus() == QProcess::NormalExit)
    Result.ExitCode = Client.exitCode();
  return Result;
}

QString RunUnderOpenbox(const QString& Probe, QString& Output, const QList<QPair<QString, QString>>& Variables) {
  // Being local, the session ends openbox and Xvfb on every return below.
  TDisplaySession Session;
  QString Failed = Session.StartXvfb();
  if (Failed.isEmpty())
    Failed = Session.StartOpenbox();
  if (!Failed.isEmpty())
    return Failed;
  QProcessEnvironment Env = Session.Environment();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Added last, so the caller's values win over the session's and over the platform set above.
  for (const auto& [Name, Value] : Variables)
    Env.insert(Name, Value);
  const TClientRun Run = RunClient(Probe, Env);
  // Set before the checks, so the caller has the probe's output even when it failed; if the
  // session did not start, Output is left untouched.
  Output = Run.Output;
  if (!Run.Finished)
    return QStringLiteral("the probe hung: ") + Run.Output;
  if (Run.ExitCode != 0)
    return QStringLiteral("the probe failed: ") + Run.Output + Session.Log();
  return {};
}

QString MissingPrograms(const QStringList& Programs) {
  QStringList Missing;
  for (const QString& Program : Programs)
    if (QStandardPaths::findExecutable(Program).isEmpty())
      Missing << Program;
  // With both programs absent this gives \"Xvfb, openbox missing\".
  return Missing.isEmpty() ? QString() : Missing.join(QStringLiteral(", ")) + QStringLiteral(" missing");
}
