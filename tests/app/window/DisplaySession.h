#pragma once
// A private display session for tests that need a real one: an Xvfb on a
// display of its own and whatever runs on it (a window manager, Weston),
// all ended when the session goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <list>

class TDisplaySession {
public:
  TDisplaySession() = default;
  TDisplaySession(const TDisplaySession&) = delete;
  TDisplaySession& operator=(const TDisplaySession&) = delete;
  ~TDisplaySession();

  // Each returns an empty string when it worked, else why not.
  QString StartXvfb();
  // Starts Program on the session's display; with a Ready file (in the
  // runtime folder), waits until the program has made it.
  QString Start(const QString& Program, const QStringList& Arguments, const QString& Ready = {});
  // The same with an environment of the caller's (a client's), ended with
  // the session; the process, for its state and output.
  QProcess& StartWith(const QProcessEnvironment& Environment, const QString& Program, const QStringList& Arguments);
  // Openbox on the session's display, managing the screen when this returns.
  QString StartOpenbox();

  // The environment of a client: the session's display and runtime folder,
  // and the variables set for the session.
  QProcessEnvironment Environment() const;
  void SetVariable(const QString& Name, const QString& Value);
  QString RuntimeFolder() const { return FRuntime.path(); }
  // What the session's programs have said so far, and which have ended.
  QString Log();

private:
  QTemporaryDir FRuntime;  // made 0700, as a runtime folder must be
  QString FDisplay;
  QProcessEnvironment FVariables;
  std::list<QProcess> FProcesses;  // ended last first
};

// How a client run in a session ended.
struct TClientRun {
  bool Finished = false;  // within the bound; else it was killed
  int ExitCode = -1;      // -1 after a crash
  QString Output;         // standard output and error together
};

// Runs Program to its end with Environment, in a fresh empty folder (no
// sprite files: the windows are what such tests look at).
TClientRun RunClient(const QString& Program, QProcessEnvironment Environment,
                     const QStringList& Arguments = {});

// Runs Probe under Qt's xcb platform on a session of its own with openbox,
// with Variables added to its environment. Empty when the probe ran to its
// end with status 0, else what went wrong, with the session's log; Output
// gets what the probe printed.
QString RunUnderOpenbox(const QString& Probe, QString& Output, const QList<QPair<QString, QString>>& Variables = {});

// The programs missing from PATH among Programs, as one line; empty if none.
QString MissingPrograms(const QStringList& Programs);
