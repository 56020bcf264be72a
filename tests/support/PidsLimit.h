#pragma once
// A program run under a pids limit (a v1 pids cgroup), where the system
// refuses its worker threads: it must say so in one line and end with its
// "could not run" status, never with an abort or a core. Needs root and the
// pids controller; skipped, saying why, without them. (The window is left
// to its in-process tests: Qt starts threads of its own first, and a refusal
// of one of those hangs Qt itself before the window exists.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/UsableCpus.h"

namespace pidslimit {

inline const QString PidsRoot = QStringLiteral("/sys/fs/cgroup/pids");

// Main thread plus one: every program here needs at least two workers.
constexpr int PidsMax = 2;

inline bool WriteFile(const QString& Path, const QByteArray& Text) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size() && File.flush();
}

// A child cgroup of the pids hierarchy, removed again once its processes
// are gone.
class TPidsGroup {
public:
  TPidsGroup() {
    if (geteuid() != 0) {
      FWhy = "not root: cannot make a pids cgroup";
      return;
    }
    if (!QFile::exists(PidsRoot + "/cgroup.procs")) {
      FWhy = "no v1 pids controller at " + PidsRoot.toStdString();
      return;
    }
    FPath = PidsRoot + QStringLiteral("/corebounce-threadlimit-%1").arg(getpid());
    if (!QDir().mkpath(FPath) || !WriteFile(FPath + "/pids.max", QByteArray::number(PidsMax))) {
      FWhy = "cannot set up " + FPath.toStdString();
      QDir().rmdir(FPath);
      FPath.clear();
    }
  }
  ~TPidsGroup() {
    if (!FPath.isEmpty()) QDir().rmdir(FPath);
  }
  TPidsGroup(const TPidsGroup&) = delete;
  TPidsGroup& operator=(const TPidsGroup&) = delete;

  bool Ready() const { return !FPath.isEmpty(); }
  const std::string& Why() const { return FWhy; }
  QString Procs() const { return FPath + "/cgroup.procs"; }

private:
  QString FPath;
  std::string FWhy;
};

struct TResult {
  bool Crashed = true;
  int Status = -1;
  QString Err;
};

// Runs Program inside the group: the shell puts itself in and then becomes
// the program, so the limit holds from its first thread on.
inline TResult RunLimited(const TPidsGroup& Group, const QString& Program, const QStringList& Args,
                   const QString& Folder) {
  QProcess P;
  P.setWorkingDirectory(Folder);
  P.start(QStringLiteral("/bin/sh"),
          QStringList{QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\" && exec \"$@\""), Group.Procs(), Program} +
              Args);
  TResult R;
  if (!P.waitForStarted() || !P.waitForFinished(120'000)) {
    P.kill();
    P.waitForFinished();
    return R;
  }
  R.Crashed = P.exitStatus() != QProcess::NormalExit;
  R.Status = P.exitCode();
  R.Err = QString::fromLocal8Bit(P.readAllStandardError());
  return R;
}

// Runs Program with Args and the worker count appended under the limit and
// checks the outcome: one line naming the cause, Status, no file left.
inline void ExpectOneLineAndStatus(const char* Program, const QStringList& Args, int Status) {
  const int Workers = std::min(8, UsableCpus());
  if (Workers < 2) GTEST_SKIP() << "one usable CPU: no second worker to refuse";
  TPidsGroup Group;
  if (!Group.Ready()) GTEST_SKIP() << Group.Why();
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const TResult R = RunLimited(Group, QString::fromUtf8(Program), Args + QStringList{QString::number(Workers)},
                               Folder.path());
  ASSERT_FALSE(R.Crashed) << "killed by a signal or hung; stderr: " << R.Err.toStdString();
  EXPECT_EQ(R.Status, Status) << R.Err.toStdString();
  const QStringList Lines = R.Err.split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(Lines.size(), 1) << R.Err.toStdString();
  EXPECT_TRUE(R.Err.contains(QStringLiteral("cannot run"))) << R.Err.toStdString();
  EXPECT_TRUE(R.Err.contains(QStringLiteral("Resource temporarily unavailable"))) << R.Err.toStdString();
  EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty()) << "a core or a report was left";
}

}  // namespace pidslimit
