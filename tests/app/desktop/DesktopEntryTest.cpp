// The installed desktop entry passes the distribution's validator and starts
// the installed program in its sprite folder from a prefix whose bin folder
// is not on PATH, also when the prefix holds characters Exec must quote.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct TRun {
  int ExitCode = -1;
  QString Output;  // standard output and error together
};

// Runs Program to its end. With a LogFile, its output (and that of anything
// it leaves running) goes there rather than into a pipe that closes when
// Program ends, where a later write would kill the writer.
TRun RunTool(const QString& Program, const QStringList& Arguments,
             const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
             const QString& LogFile = {}) {
  QProcess Process;
  Process.setProcessEnvironment(Environment);
  Process.setProcessChannelMode(QProcess::MergedChannels);
  if (!LogFile.isEmpty())
    Process.setStandardOutputFile(LogFile);
  Process.start(Program, Arguments);
  TRun Result;
  if (!Process.waitForFinished(120000)) {
    Process.kill();
    Process.waitForFinished();
    Result.Output = Program + QStringLiteral(" did not finish");
    return Result;
  }
  QFile Log(LogFile);
  if (LogFile.isEmpty())
    Result.Output = QString::fromLocal8Bit(Process.readAll());
  else if (Log.open(QIODevice::ReadOnly))
    Result.Output = QString::fromLocal8Bit(Log.readAll());
  Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  return Result;
}

QString LinkTarget(pid_t Pid, const char* Link) {
  return QFileInfo(QStringLiteral("/proc/%1/%2").arg(Pid).arg(QLatin1String(Link))).symLinkTarget();
}

pid_t ParentOf(pid_t Pid) {
  QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!Stat.open(QIODevice::ReadOnly))
    return 0;
  // "pid (name) state parent ...", where the name may hold spaces and ")".
  const QByteArray Text = Stat.readAll();
  const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
  return Fields.size() > 1 ? pid_t(Fields[1].toInt()) : 0;
}

// The corebounce that gio left behind, an orphan handed to this subreaper,
// wherever it was started from; waits for it, 0 if none comes.
pid_t FindStartedProgram() {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < Deadline) {
    for (const QString& Name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool IsPid = false;
      const pid_t Pid = pid_t(Name.toInt(&IsPid));
      if (IsPid && ParentOf(Pid) == getpid() &&
          QFileInfo(LinkTarget(Pid, "exe")).fileName() == QLatin1String("corebounce"))
        return Pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Prefix folder names: a plain one, and one whose path Exec must quote.
const char* const PrefixNames[] = {"prefix", "with space's & $dollar"};

class DesktopEntryTest : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(Root.isValid());
    Prefix = QDir(QFileInfo(Root.path()).canonicalFilePath()).filePath(QString::fromUtf8(GetParam()));
    const TRun Install = RunTool(QStringLiteral(COREBOUNCE_CMAKE),
                                 {QStringLiteral("--install"), QStringLiteral(COREBOUNCE_BUILD_DIR),
                                  QStringLiteral("--component"), QStringLiteral("corebounce"),
                                  QStringLiteral("--prefix"), Prefix});
    ASSERT_EQ(Install.ExitCode, 0) << qPrintable(Install.Output);
    const QDir Applications(Prefix + QStringLiteral("/share/applications"));
    const QStringList Entries = Applications.entryList({QStringLiteral("*.desktop")}, QDir::Files);
    ASSERT_EQ(Entries.size(), 1) << qPrintable(Entries.join(QLatin1Char(' ')));
    Entry = Applications.filePath(Entries.front());
  }

  QTemporaryDir Root;
  QString Prefix;
  QString Entry;
};

TEST_P(DesktopEntryTest, InstalledEntryPassesTheValidator) {
  const QString Validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (Validator.isEmpty())
    GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils; scripts/setup.sh installs it)";
  const TRun Check = RunTool(Validator, {Entry});
  EXPECT_EQ(Check.ExitCode, 0) << qPrintable(Check.Output);
  EXPECT_EQ(Check.Output.trimmed(), QString()) << "the validator has remarks";
}

TEST_P(DesktopEntryTest, LaunchStartsTheInstalledProgramInItsSpriteFolder) {
  const QString Gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (Gio.isEmpty())
    GTEST_SKIP() << "gio is missing (libglib2.0-bin; scripts/setup.sh installs it)";
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The program is ended from outside; its exit is not what is tested here.
  Environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  Environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0"));
  // gio leaves the program it starts behind; as a subreaper this test gets
  // it as a child, so it can end and reap it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const TRun Launch = RunTool(Gio, {QStringLiteral("launch"), Entry}, Environment,
                              QDir(Root.path()).filePath(QStringLiteral("launch.log")));
  EXPECT_EQ(Launch.ExitCode, 0) << qPrintable(Launch.Output);
  const pid_t Program = Launch.ExitCode == 0 ? FindStartedProgram() : 0;
  EXPECT_NE(Program, 0) << "no program started";
  if (Program != 0) {
    EXPECT_EQ(LinkTarget(Program, "exe"), Prefix + QStringLiteral("/bin/corebounce"));
    EXPECT_EQ(LinkTarget(Program, "cwd"), Prefix + QStringLiteral("/share/corebounce"));
    kill(Program, SIGTERM);
    waitpid(Program, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, DesktopEntryTest, testing::ValuesIn(PrefixNames),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           return Info.index == 0 ? std::string("Plain") : std::string("NeedsQuoting");
                         });

}  // namespace
