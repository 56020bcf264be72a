#pragma once
// Runs corebounce-load as a program (COREBOUNCE_LOAD_PROGRAM) for the
// program tests, bounded in time, and reads what it wrote.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <sched.h>

#include <functional>

struct TLoadRunResult {
  int Status = -1;
  bool Crashed = false;
  QString Out, Err;
};

// Before the program starts, ChildSetUp runs in the child (e.g. to narrow its
// CPUs); once it runs, WhileRunning runs here. Threads of the test's own
// start in WhileRunning, never before the fork (ThreadSanitizer refuses a
// child forked from many threads that starts threads of its own).
inline TLoadRunResult RunLoadProgram(const QStringList& Args, int TimeoutMs = 60'000,
                                     const std::function<void()>& ChildSetUp = {},
                                     const std::function<void()>& WhileRunning = {}) {
  QProcess P;
  if (ChildSetUp)
    P.setChildProcessModifier(ChildSetUp);
  P.start(QStringLiteral(COREBOUNCE_LOAD_PROGRAM), Args);
  TLoadRunResult R;
  const bool Started = P.waitForStarted();
  if (Started && WhileRunning)
    WhileRunning();
  if (!Started || !P.waitForFinished(TimeoutMs)) {
    P.kill();
    P.waitForFinished();
    R.Crashed = true;
    return R;
  }
  R.Crashed = P.exitStatus() != QProcess::NormalExit;
  R.Status = P.exitCode();
  R.Out = QString::fromUtf8(P.readAllStandardOutput());
  R.Err = QString::fromUtf8(P.readAllStandardError());
  return R;
}

inline QJsonObject ReadJsonFile(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(File.readAll()).object();
}

// The CPUs this process may use, lowest first.
inline std::vector<int> AllowedCpus() {
  cpu_set_t Set;
  std::vector<int> Cpus;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0)
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &Set))
        Cpus.push_back(Cpu);
  return Cpus;
}
