/*
 * Checks how a missing display is reported, first by passing a table of settings straight to
 * MissingDisplayMessage, then by starting the built program with no display to use. Both tests
 * want a one-line message that mentions xvfb-run; the second also wants a normal exit with status
 * 1.
 */
#include "app/uDisplayCheck.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct TDisplayCase {
  const char* Platform;
  const char* X11;
  const char* Wayland;
  bool Missing;
};

TEST(DisplayCheck, JudgesTheEnvironment) {
  // A named platform decides which display counts: xcb with only wayland-0 set is missing one,
  // while with no platform named either display will do. In a list such as wayland;xcb one match
  // is enough, and options after a colon change nothing, so xcb:nograb still needs X11.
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
// whether no display is named or the named one cannot be reached.
TEST(Program, WithoutADisplaySaysSoInOneLine) {
  for (const char* Display : {"", ":77"}) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Inherited values would otherwise decide the outcome: QT_QPA_PLATFORM=offscreen, for one,
    // needs no display.
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
      Env.remove(QString::fromLatin1(Name));
    if (*Display != '\0')
      Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(Display));
    // A leak report of the half-started platform would not be ours.
    Env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess Program;
    Program.setProcessEnvironment(Env);
    Program.start(QStringLiteral(COREBOUNCE_PROGRAM), {});
    ASSERT_TRUE(Program.waitForFinished(120000)) << Display;
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Display;
    EXPECT_EQ(Program.exitCode(), 1) << Display;
    const QString Out = QString::fromLocal8Bit(Program.readAllStandardError()).trimmed();
    // Trimming took off the final newline, so any left here means a second line.
    EXPECT_EQ(Out.count(QLatin1Char('\n')), 0) << qPrintable(Out);
    EXPECT_TRUE(Out.startsWith(QStringLiteral("corebounce: no display"))) << qPrintable(Out);
    EXPECT_TRUE(Out.contains(QStringLiteral("xvfb-run"))) << qPrintable(Out);
  }
}

}  // namespace
