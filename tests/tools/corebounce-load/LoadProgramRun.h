#pragma once
// Runs corebounce-load as a program (COREBOUNCE_LOAD_PROGRAM) for the
// program tests, bounded in time, and reads what it wrote.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>

#include "tests/support/UsableCpus.h"

struct TLoadRunResult {
  int Status = -1;
  bool Crashed = false;
  QString Out, Err;
};

// Before the program starts, ChildSetUp runs in the child (e.g. to narrow its
// CPUs); once it runs, WhileRunning runs here. Threads of the test's own
// start in WhileRunning, never before the fork (ThreadSanitizer refuses a
// child forked from many threads that starts threads of its own). Env:
// NAME=VALUE pairs set on top of this process's environment. The program's
// standard input is at its end.
inline TLoadRunResult RunLoadProgram(const QStringList& Args, int TimeoutMs = 60'000,
                                     const std::function<void()>& ChildSetUp = {},
                                     const std::function<void()>& WhileRunning = {},
                                     const QStringList& Env = {}) {
  QProcess P;
  if (!Env.isEmpty()) {
    QProcessEnvironment All = QProcessEnvironment::systemEnvironment();
    for (const QString& Pair : Env)
      All.insert(Pair.section('=', 0, 0), Pair.section('=', 1));
    P.setProcessEnvironment(All);
  }
  if (ChildSetUp)
    P.setChildProcessModifier(ChildSetUp);
  P.start(QStringLiteral(COREBOUNCE_LOAD_PROGRAM), Args);
  TLoadRunResult R;
  P.closeWriteChannel();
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
