#include "app/uDisplayCheck.h"
#include "multicore/uMultiCore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// This process's environment without any display.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
    Env.remove(QString::fromLatin1(Name));
  return Env;
}

struct TRun {
  int Status = -1;
  QString Out, Err;
};

TRun RunProgram(const QStringList& Arguments, const QProcessEnvironment& Env, const QString& Folder = {}) {
  QProcess Program;
  Program.setProcessEnvironment(Env);
  if (!Folder.isEmpty())
    Program.setWorkingDirectory(Folder);
  Program.start(QStringLiteral(COREBOUNCE_PROGRAM), Arguments);
  TRun Run;
  const bool Finished = Program.waitForFinished(120000);
  EXPECT_TRUE(Finished) << Arguments.join(QLatin1Char(' ')).toStdString();
  if (!Finished) {
    Program.kill();
    Program.waitForFinished();
    return Run;
  }
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Arguments.join(QLatin1Char(' ')).toStdString();
  Run.Status = Program.exitCode();
  Run.Out = QString::fromLocal8Bit(Program.readAllStandardOutput());
  Run.Err = QString::fromLocal8Bit(Program.readAllStandardError());
  return Run;
}

struct TDisplayCase {
  const char* Platform;
  const char* X11;
  const char* Wayland;
  bool Missing;
};

TEST(DisplayCheck, JudgesTheEnvironment) {
  const TDisplayCase Cases[] = {
      {"", "", "", true},
      {"", ":0", "", false},
      {"", "", "wayland-0", false},
      {"xcb", "", "wayland-0", true},
      {"xcb", ":1", "", false},
      {"wayland", ":1", "", true},
      {"wayland-egl", "", "wayland-0", false},
      {"wayland;xcb", ":1", "", false},
      {"offscreen", "", "", false},
      {"vnc:size=800x600", "", "", false},
      {"xcb:nograb", "", "", true},
  };
  for (const TDisplayCase& Case : Cases) {
    const QString Message = MissingDisplayMessage(Case.Platform, Case.X11, Case.Wayland);
    EXPECT_EQ(!Message.isEmpty(), Case.Missing) << Case.Platform << "|" << Case.X11 << "|" << Case.Wayland;
    if (Case.Missing) {
      EXPECT_TRUE(Message.contains(QStringLiteral("xvfb-run")));
      EXPECT_FALSE(Message.contains(QLatin1Char('\n')));
    }
  }
}

// The program started without a display says so in one line and fails,
// whether no display is named or the named one cannot be reached; Qt's
// -platform and -display count over the environment, as they do for Qt.
TEST(Program, WithoutADisplaySaysSoInOneLine) {
  struct TCase {
    QStringList Arguments;
    const char* Platform;  // QT_QPA_PLATFORM, empty for none
    const char* Display;   // DISPLAY, empty for none
    const char* Why;
  };
  const TCase Cases[] = {
      {{}, "", "", "neither DISPLAY nor WAYLAND_DISPLAY"},
      {{}, "", ":77", "could not be opened"},
      {{"-platform", "xcb"}, "offscreen", "", "neither DISPLAY nor WAYLAND_DISPLAY"},
      {{"-display", ":77"}, "", "", "could not be opened"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Arguments.join(QLatin1Char(' ')).toStdString() + " QT_QPA_PLATFORM=" + C.Platform +
                 " DISPLAY=" + C.Display);
    QProcessEnvironment Env = WithoutDisplay();
    if (*C.Platform != '\0')
      Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(C.Platform));
    if (*C.Display != '\0')
      Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(C.Display));
    // A leak report of the half-started platform would not be ours.
    Env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const TRun Run = RunProgram(C.Arguments, Env);
    EXPECT_EQ(Run.Status, 1);
    const QString Out = Run.Err.trimmed();
    EXPECT_EQ(Out.count(QLatin1Char('\n')), 0) << qPrintable(Out);
    EXPECT_TRUE(Out.startsWith(QStringLiteral("corebounce: no display"))) << qPrintable(Out);
    EXPECT_TRUE(Out.contains(QString::fromLatin1(C.Why))) << qPrintable(Out);
    EXPECT_TRUE(Out.contains(QStringLiteral("xvfb-run"))) << qPrintable(Out);
  }
}

// A bad command line is refused in one line with status 2 before the
// program looks for a display (which would end it with status 1), and so
// are --help and --version answered without one.
TEST(Program, CommandLineIsReadBeforeADisplayIsNeeded) {
  struct TCase {
    QStringList Arguments;
    int Status;
    const char* Err;  // the one line on standard error starts with this; null: nothing there
    const char* Out;  // standard output holds this; null: nothing there
  };
  const TCase Cases[] = {
      {{"--level", "11"}, 2, "corebounce: --level: '11' is outside 0 .. 10", nullptr},
      {{"--threads", "0"}, 2, "corebounce: --threads: '0' is outside 1 .. 16", nullptr},
      {{"--pattern", "spin"}, 2, "corebounce: --pattern: 'spin' is not 0 .. 5", nullptr},
      {{"--frobnicate"}, 2, "corebounce: Unknown option 'frobnicate'", nullptr},
      {{"-platform", "offscreen", "--frobnicate"}, 2, "corebounce: Unknown option 'frobnicate'", nullptr},
      {{"-platform=offscreen"}, 2, "corebounce: -platform takes its value as the next argument", nullptr},
      {{"--screenshot-dialog"}, 2, "corebounce: --screenshot-dialog needs --screenshot", nullptr},
      {{"--help"}, 0, nullptr, "--pattern <N|NAME>"},
      {{"-style", "fusion", "--help"}, 0, nullptr, "-platform offscreen"},
      {{"--version"}, 0, nullptr, "corebounce " COREBOUNCE_VERSION},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Arguments.join(QLatin1Char(' ')).toStdString());
    const TRun Run = RunProgram(C.Arguments, WithoutDisplay());
    EXPECT_EQ(Run.Status, C.Status);
    if (C.Err == nullptr) {
      EXPECT_TRUE(Run.Err.isEmpty()) << qPrintable(Run.Err);
    } else {
      EXPECT_TRUE(Run.Err.startsWith(QString::fromUtf8(C.Err))) << qPrintable(Run.Err);
      EXPECT_EQ(Run.Err.count(QLatin1Char('\n')), 1) << qPrintable(Run.Err);
    }
    if (C.Out == nullptr) {
      EXPECT_TRUE(Run.Out.isEmpty()) << qPrintable(Run.Out);
    } else {
      EXPECT_TRUE(Run.Out.contains(QString::fromUtf8(C.Out))) << qPrintable(Run.Out);
    }
  }
}

// The settings on the command line reach the running window: its caption,
// as the screenshot reports it, counts the workers that run (never more than
// the processors), the level and its sprites. There is no display: the
// offscreen platform is chosen by QT_QPA_PLATFORM or by Qt's -platform, which
// counts over the variable.
TEST(Program, StartsWithTheCommandLineSettings) {
#if defined(__SANITIZE_THREAD__)
  // The whole program starts Qt's thread pool (its image conversions), whose
  // locking an uninstrumented Qt hides from TSan; the same settings path runs
  // in-process under TSan in the dialog exchange tests.
  GTEST_SKIP() << "the program's uninstrumented Qt threads give false reports under ThreadSanitizer";
#endif
  struct TCase {
    QStringList Settings;
    QString Caption;       // the end of the caption
    const char* Platform;  // QT_QPA_PLATFORM, empty for none
  };
  const TCase Cases[] = {
      {{"--level", "3", "--threads", "1", "--no-pin", "--pattern", "fog"}, "[1Thread 3Level(600 obj)]", "offscreen"},
      {{"-t", "16", "-l", "0"}, QStringLiteral("[%1Thread 0Level(0 obj)]").arg(UsableThreadCount(16)), "offscreen"},
      {{}, QStringLiteral("[%1Thread 2Level(400 obj)]").arg(UsableThreadCount(2)), "offscreen"},
      {{"-platform", "offscreen", "-style", "fusion", "-reverse", "-l", "1", "-t", "1"},
       "[1Thread 1Level(200 obj)]", ""},
      {{"-t", "1", "--platform", "offscreen", "-qwindowtitle", "--level"}, "[1Thread 2Level(400 obj)]", "xcb"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Settings.join(QLatin1Char(' ')).toStdString() + " QT_QPA_PLATFORM=" + C.Platform);
    QProcessEnvironment Env = WithoutDisplay();
    if (*C.Platform != '\0')
      Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(C.Platform));
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Shot = Folder.filePath(QStringLiteral("shot.png"));
    const TRun Run = RunProgram(
        C.Settings + QStringList{QStringLiteral("--screenshot"), Shot, QStringLiteral("--screenshot-frames"),
                                 QStringLiteral("3")},
        Env, Folder.path());
    EXPECT_EQ(Run.Status, 0) << qPrintable(Run.Err);
    EXPECT_TRUE(Run.Err.contains(C.Caption + QLatin1Char('"'))) << qPrintable(Run.Err);
    EXPECT_GT(QFileInfo(Shot).size(), 0) << "no screenshot written";
  }
}

// The picture goes where it is named, as every report does: through a link
// to its target, a device in place; one that cannot be written is said in
// one line with status 4, never "written".
TEST(Program, AScreenshotGoesWhereItIsNamedOrSaysWhyNot) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the program's uninstrumented Qt threads give false reports under ThreadSanitizer";
#endif
  struct TCase {
    const char* Name;
    QString Target;  // --screenshot's value, in the scratch folder unless absolute
    int Status;
    const char* Said;
    const char* Holds;  // the file that must hold the PNG afterwards; null: none
  };
  const TCase Cases[] = {
      {"a link: its target written", QStringLiteral("link"), 0, "written", "target.png"},
      {"the full device", QStringLiteral("/dev/full"), 4, "cannot write '/dev/full': No space left on device",
       nullptr},
      {"the settings onto the full device", QStringLiteral("/dev/full"), 4, "No space left on device", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QFile::link(QStringLiteral("target.png"), Folder.filePath(QStringLiteral("link"))));
    QProcessEnvironment Env = WithoutDisplay();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QStringList Arguments{QStringLiteral("--screenshot"), C.Target, QStringLiteral("--screenshot-frames"),
                          QStringLiteral("2")};
    if (QString::fromUtf8(C.Name).contains(QStringLiteral("settings")))
      Arguments << QStringLiteral("--screenshot-dialog");
    const TRun Run = RunProgram(Arguments, Env, Folder.path());
    EXPECT_EQ(Run.Status, C.Status) << qPrintable(Run.Err);
    EXPECT_TRUE(Run.Err.contains(QString::fromUtf8(C.Said))) << qPrintable(Run.Err);
    if (C.Status != 0) {  // Qt's own notices (XDG_RUNTIME_DIR) aside
      EXPECT_EQ(Run.Err.count(QStringLiteral("corebounce: ")), 1) << qPrintable(Run.Err);
    }
    if (C.Holds != nullptr) {
      QFile Png(Folder.filePath(QString::fromUtf8(C.Holds)));
      ASSERT_TRUE(Png.open(QIODevice::ReadOnly));
      EXPECT_TRUE(Png.readAll().startsWith("\x89PNG")) << "the link's target holds the picture";
      EXPECT_TRUE(QFileInfo(Folder.filePath(QStringLiteral("link"))).isSymLink()) << "the link stays";
    }
  }
}

}  // namespace
