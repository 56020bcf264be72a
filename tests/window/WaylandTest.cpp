// Both fixed-size windows under a real Wayland compositor (Weston's x11
// backend on a private Xvfb, which gives the session a seat): a maximise
// request, as Qt's decoration button sends it, leaves each window at its size
// and the program running. Skipped where Xvfb, Weston or Qt's Wayland
// platform is missing (scripts/setup.sh installs them).
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

const char* const SocketName = "corebounce-test";

// A compositor session of its own: Xvfb, then Weston on it.
class TWaylandSession {
public:
  ~TWaylandSession() {
    for (QProcess* Process : {&FWeston, &FXvfb}) {
      Process->terminate();
      if (!Process->waitForFinished(10000)) {
        Process->kill();
        Process->waitForFinished();
      }
    }
  }

  // Empty when the session is up, else why it is not.
  QString Start(const QString& Xvfb, const QString& Weston) {
    if (!FRuntime.isValid())
      return QStringLiteral("no runtime folder");
    // Xvfb picks a free display and writes its number on the descriptor given.
    FXvfb.start(Xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    if (!FXvfb.waitForReadyRead(30000))
      return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FXvfb.readAllStandardError());
    const QString Display = QLatin1Char(':') + QString::fromLatin1(FXvfb.readLine()).trimmed();
    QProcessEnvironment Env = Environment();
    Env.insert(QStringLiteral("DISPLAY"), Display);
    FWeston.setProcessEnvironment(Env);
    FWeston.setProcessChannelMode(QProcess::MergedChannels);
    // Larger than the main window with its decoration, so a maximised
    // configure would ask for a size other than the fixed one.
    FWeston.start(Weston, {QStringLiteral("--backend=x11-backend.so"),
                           QStringLiteral("--socket=") + QLatin1String(SocketName),
                           QStringLiteral("--width=1200"), QStringLiteral("--height=900"),
                           QStringLiteral("--idle-time=0")});
    const QString Socket = QDir(FRuntime.path()).filePath(QLatin1String(SocketName));
    for (int i = 0; i < 1500 && !QFileInfo::exists(Socket); ++i) {
      if (FWeston.state() == QProcess::NotRunning)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!QFileInfo::exists(Socket))
      return QStringLiteral("Weston did not start: ") + QString::fromLocal8Bit(FWeston.readAll());
    return {};
  }

  // What a client of the session needs, and no X display to fall back to.
  QProcessEnvironment Environment() const {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    Env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
    return Env;
  }

private:
  QTemporaryDir FRuntime;  // made 0700, as the runtime folder must be
  QProcess FXvfb;
  QProcess FWeston;
};

QString MissingTool() {
  for (const char* Tool : {"Xvfb", "weston"})
    if (QStandardPaths::findExecutable(QLatin1String(Tool)).isEmpty())
      return QLatin1String(Tool) + QStringLiteral(" is missing");
  const QDir Platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  if (Platforms.entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
    return QStringLiteral("Qt's Wayland platform (qt6-wayland) is missing");
  return {};
}

TEST(Wayland, MaximiseRequestsLeaveBothWindowsAtTheirSizeAndTheProgramRunning) {
  const QString Missing = MissingTool();
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs it)";
  TWaylandSession Session;
  const QString Failed = Session.Start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                                       QStandardPaths::findExecutable(QStringLiteral("weston")));
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);

  QProcessEnvironment Env = Session.Environment();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  // Qt's Wayland plugin is not ours: its leaks and the races of its
  // uninstrumented event thread are not what this test is about.
  Env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  Env.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0"));
  QTemporaryDir Scene;  // no sprite files: the windows are what counts here
  QProcess Probe;
  Probe.setProcessEnvironment(Env);
  Probe.setWorkingDirectory(Scene.path());
  Probe.setProcessChannelMode(QProcess::MergedChannels);
  Probe.start(QStringLiteral(COREBOUNCE_WAYLAND_PROBE), {});
  ASSERT_TRUE(Probe.waitForFinished(120000)) << "the probe hung";
  const QString Output = QString::fromLocal8Bit(Probe.readAll());
  EXPECT_EQ(Probe.exitStatus(), QProcess::NormalExit) << qPrintable(Output);
  EXPECT_EQ(Probe.exitCode(), 0) << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("main window: 800 x 600 after a maximise request\n")))
      << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("settings dialog: 471 x 224 after a maximise request\n")))
      << qPrintable(Output);
}

}  // namespace
