// The program's command line as the parser reads it: good lines give the
// settings record and the screenshot request, bad ones one line naming what
// is wrong and status 2. The program's own behaviour (exit before any
// display is needed) is checked in tests/app/window/ProgramTest.cpp.
#include "app/uCommandLine.h"
#include "tests/support/PrintSettings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Name and version are static application properties, set before each test so that no case depends
// on what ran earlier. The version test expects exactly these two values, so changing one here
// means changing it there.
class CommandLineTest : public testing::Test {
protected:
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("corebounce"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
  }
  // Puts the program name in front, as argv has it, so a case lists only what follows. An empty
  // case is the bare program name and gives the defaults.
  static TCommandLine Parse(const QStringList& Arguments) {
    return ParseCommandLine(QStringList{QStringLiteral("corebounce")} + Arguments);
  }
};

// Used in failure messages only. An empty argument leaves no more than its separating space, so
// `--level ""` prints as `--level ` with nothing after it.
std::string Shown(const QStringList& Arguments) { return Arguments.join(QLatin1Char(' ')).toStdString(); }

// Platform and Display may be left out of a row; they then stay empty, which the test checks as
// the expected result for lines that don't set them.
struct TGoodCase {
  QStringList Arguments;
  TSettings Settings;
  const char* Platform = "";  // Qt's -platform and -display as the display check gets them
  const char* Display = "";
};

TEST_F(CommandLineTest, GoodLinesGiveTheSettings) {
  const TGoodCase Cases[] = {
      {{}, {2, 2, true, 0}},
      {{"--level", "0"}, {0, 2, true, 0}},
      {{"--level", "10", "--threads", "16", "--pattern", "5", "--no-pin"}, {10, 16, false, 5}},
      {{"-l", "7", "-t", "1", "-p", "3"}, {7, 1, true, 3}},
      {{"--level=3", "--threads=9"}, {3, 9, true, 0}},
      {{"-level", "4", "-no-pin"}, {4, 2, false, 0}},
      {{"--level", "4", "--level", "6"}, {6, 2, true, 0}},  // the last one counts
      {{"--pattern", "ring"}, {2, 2, true, 0}},
      {{"--pattern", "square"}, {2, 2, true, 1}},
      {{"--pattern", "fog"}, {2, 2, true, 2}},
      {{"--pattern", "noise"}, {2, 2, true, 3}},
      {{"--pattern", "spiral"}, {2, 2, true, 4}},
      {{"--pattern", "mix"}, {2, 2, true, MixedPattern}},
      {{"--pattern", "Spiral"}, {2, 2, true, 4}},
      {{"--pattern", "0"}, {2, 2, true, 0}},
      // Qt's own options are left to Qt, with their values, however they look.
      {{"-platform", "offscreen", "--level", "4"}, {4, 2, true, 0}, "offscreen"},
      {{"--platform", "wayland;xcb", "-display", ":1", "-p", "fog"}, {2, 2, true, 2}, "wayland;xcb", ":1"},
      {{"-platform", "xcb", "-platform", "offscreen"}, {2, 2, true, 0}, "offscreen"},
      {{"-style", "fusion", "-reverse", "-qwindowgeometry", "800x600+0+0", "-l", "3"}, {3, 2, true, 0}},
      {{"--style=fusion", "-stylesheet=a.qss", "-stylesheet", "b.qss", "-widgetcount", "--reverse"}, {2, 2, true, 0}},
      {{"-qwindowtitle", "--level", "-t", "3"}, {2, 3, true, 0}},
      {{"-qwindowicon", "i.png", "-platformtheme", "gtk3", "-platformpluginpath", "/p", "-plugin", "evdevmouse",
        "-session", "s1", "-geometry", "+0+0", "--no-pin"},
       {2, 2, false, 0}},
  };
  for (const TGoodCase& C : Cases) {
    const TCommandLine Line = Parse(C.Arguments);
    EXPECT_FALSE(Line.ExitStatus.has_value()) << Shown(C.Arguments) << ": " << Line.Text.toStdString();
    EXPECT_EQ(Line.Options.Settings, C.Settings) << Shown(C.Arguments);
    EXPECT_TRUE(Line.Options.Screenshot.FileName.isEmpty()) << Shown(C.Arguments);
    EXPECT_EQ(Line.Options.Platform, QString::fromUtf8(C.Platform)) << Shown(C.Arguments);
    EXPECT_EQ(Line.Options.Display, QString::fromUtf8(C.Display)) << Shown(C.Arguments);
  }
}

// --load is off unless asked for, and takes 1 to 100 per cent.
TEST_F(CommandLineTest, LoadShares) {
  struct TCase {
    QStringList Arguments;
    int32_t Load;
  };
  const TCase Cases[] = {
      {{}, 0},
      {{"--load", "1"}, 1},
      {{"--load", "90"}, 90},
      {{"--load=100"}, 100},
      {{"-load", "50", "--threads", "4"}, 50},
      {{"--load", "20", "--load", "30"}, 30},  // the last one counts
      {{"--load", "007"}, 7},
  };
  for (const TCase& C : Cases) {
    const TCommandLine Line = Parse(C.Arguments);
    ASSERT_FALSE(Line.ExitStatus.has_value()) << Shown(C.Arguments) << ": " << Line.Text.toStdString();
    EXPECT_EQ(Line.Options.Load, C.Load) << Shown(C.Arguments);
  }
  EXPECT_EQ(Parse({"--load", "60", "-t", "4"}).Options.Settings, (TSettings{2, 4, true, 0}))
      << "--load leaves the settings as they are";
}

// With only a file name the request is for 30 frames and no dialog. The order of the options
// doesn't matter: the last case gives the frame count before the file. Its 1000000 is the largest
// count accepted, since the bad lines below refuse 1000001.
TEST_F(CommandLineTest, ScreenshotRequests) {
  struct TCase {
    QStringList Arguments;
    const char* FileName;
    int32_t Frames;
    bool Dialog;
  };
  const TCase Cases[] = {
      {{"--screenshot", "a.png"}, "a.png", 30, false},
      {{"--screenshot", "b.png", "--screenshot-frames", "1", "--screenshot-dialog"}, "b.png", 1, true},
      {{"--screenshot-frames", "1000000", "--screenshot=c d.png"}, "c d.png", 1000000, false},
  };
  for (const TCase& C : Cases) {
    const TCommandLine Line = Parse(C.Arguments);
    ASSERT_FALSE(Line.ExitStatus.has_value()) << Shown(C.Arguments) << ": " << Line.Text.toStdString();
    // A reference into Line, which lives until the end of this pass of the loop.
    const TScreenshotRequest& Shot = Line.Options.Screenshot;
    EXPECT_EQ(Shot.FileName, QString::fromUtf8(C.FileName)) << Shown(C.Arguments);
    EXPECT_EQ(Shot.Frames, C.Frames) << Shown(C.Arguments);
    EXPECT_EQ(Shot.Dialog, C.Dialog) << Shown(C.Arguments);
    // Screenshot options must not disturb the settings, so these are compared with a default
    // record.
    EXPECT_EQ(Line.Options.Settings, TSettings{}) << Shown(C.Arguments);
  }
}

// Named is searched for as a part of the message, so the wording around it may change without
// touching the table.
struct TBadCase {
  QStringList Arguments;
  const char* Named;  // what the one line must quote
};

TEST_F(CommandLineTest, BadLinesGiveOneLineNamingTheValueAndStatusTwo) {
  const TBadCase Cases[] = {
      {{"--level", "11"}, "--level: '11'"},
      {{"--level", "-1"}, "--level: '-1'"},
      {{"--level", ""}, "--level: ''"},
      {{"--level", "2.5"}, "--level: '2.5'"},
      {{"--level", " 3"}, "--level: ' 3'"},
      {{"--level", "3 "}, "--level: '3 '"},
      {{"--level", "0x3"}, "--level: '0x3'"},
      {{"--level", "4294967298"}, "--level: '4294967298'"},  // 2 once cut to 32 bits
      {{"--level", "99999999999999999999999"}, "--level: '99999999999999999999999'"},
      {{"-l", "12"}, "--level: '12'"},
      {{"--threads", "0"}, "--threads: '0'"},
      {{"--threads", "two"}, "--threads: 'two'"},
      {{"--threads", "+4"}, "--threads: '+4' is not a whole number"},  // as the other programs: no '+'
      {{"--level", "x"}, "--level: 'x' is not a whole number"},
      {{"--threads", "17"}, "--threads: '17' is outside 1 .. 16"},
      {{"--pattern", "9"}, "--pattern: '9' is not 0 .. 5 nor one of ring, square, fog, noise, spiral, mix"},
      {{"--pattern", "6"}, "--pattern: '6'"},
      {{"--pattern", "-1"}, "--pattern: '-1'"},
      {{"--pattern", "rings"}, "--pattern: 'rings'"},
      {{"--pattern", ""}, "--pattern: ''"},
      {{"--level", "3", "--pattern", "spin"}, "--pattern: 'spin'"},
      {{"--level"}, "'--level'"},
      {{"--no-pin=yes"}, "'--no-pin'"},
      {{"--bogus"}, "'bogus'"},
      // Qt's options as Qt would not take them: Qt would ignore them or fail.
      {{"-platform=xcb"}, "-platform takes its value as the next argument: -platform xcb"},
      {{"--qwindowgeometry=+0+0"}, "--qwindowgeometry takes its value"},
      {{"--reverse=yes"}, "--reverse takes no value"},
      {{"-style"}, "-style needs a value"},
      {{"--level", "3", "-platform"}, "-platform needs a value"},
      {{"-platform", ""}, "-platform \"\""},
      {{"-style", "fusion", "-widgetcount=1", "-display"}, "-widgetcount takes no value"},
      {{"-platforms", "xcb"}, "'platforms'"},
      {{"-display", ":1", "--bogus"}, "'bogus'"},
      {{"-platform", "offscreen", "extra"}, "\"extra\""},
      {{"-platform", "offscreen", "--level", "12"}, "--level: '12'"},
      {{"extra"}, "\"extra\""},
      {{"--level", "3", "4"}, "\"4\""},
      {{"--load", "101"}, "--load: '101'"},
      {{"--load", "-5"}, "--load: '-5'"},
      {{"--load", "50%"}, "--load: '50%'"},
      {{"--load", "9.5"}, "--load: '9.5'"},
      {{"--load", " 50"}, "--load: ' 50'"},
      {{"--load", ""}, "--load: ''"},
      {{"--load", "4294967346"}, "--load: '4294967346'"},  // 50 once cut to 32 bits
      {{"--load", "+7"}, "--load: '+7' is not a whole number"},
      {{"--load", "0"}, "--load: '0' is outside 1 .. 100"},
      {{"--load"}, "'--load'"},
      {{"--level", "3", "--load", "full"}, "--load: 'full'"},
      {{"--screenshot", ""}, "--screenshot"},
      {{"--screenshot", "a.png", "--screenshot-frames", "0"}, "--screenshot-frames: '0'"},
      {{"--screenshot", "a.png", "--screenshot-frames", "1000001"}, "--screenshot-frames: '1000001'"},
      {{"--screenshot-frames", "5"}, "--screenshot-frames needs --screenshot"},
      {{"--screenshot-dialog"}, "--screenshot-dialog needs --screenshot"},
      // Where the picture could not go, said before anything is shown.
      {{"--screenshot", "/"}, "--screenshot: cannot write '/': it is a folder"},
      {{"--screenshot", "/no-such-folder-here/a.png"}, "no such folder '/no-such-folder-here'"},
      {{"--screenshot", QString::fromUtf8("x\xff.png")}, "the name is not valid UTF-8"},
  };
  for (const TBadCase& C : Cases) {
    const TCommandLine Line = Parse(C.Arguments);
    ASSERT_TRUE(Line.ExitStatus.has_value()) << Shown(C.Arguments) << " was accepted";
    EXPECT_EQ(*Line.ExitStatus, 2) << Shown(C.Arguments);
    EXPECT_TRUE(Line.Text.startsWith(QStringLiteral("corebounce: "))) << Line.Text.toStdString();
    EXPECT_TRUE(Line.Text.endsWith(QLatin1Char('\n'))) << Line.Text.toStdString();
    EXPECT_EQ(Line.Text.count(QLatin1Char('\n')), 1) << Line.Text.toStdString();
    EXPECT_TRUE(Line.Text.contains(QString::fromUtf8(C.Named))) << Shown(C.Arguments) << " -> " << Line.Text.toStdString();
  }
}

TEST_F(CommandLineTest, HelpAndVersionEndTheProgramWithStatusZero) {
  for (const QStringList& Arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--level", "99", "--help"},
                                       QStringList{"-platform", "offscreen", "-reverse=1", "--help"}}) {
    const TCommandLine Line = Parse(Arguments);
    ASSERT_TRUE(Line.ExitStatus.has_value()) << Shown(Arguments);
    EXPECT_EQ(*Line.ExitStatus, 0) << Shown(Arguments);
    for (const char* Word : {"--level <N>", "--threads <N>", "--pattern <N|NAME>", "--load <P>", "1-100",
                             "--no-pin", "--screenshot <FILE>",
                             "--screenshot-frames <N>", "--screenshot-dialog", "--version", "0-10", "1-16",
                             "ring", "square", "fog", "noise", "spiral", "mix", "Qt's standard options",
                             "-platform offscreen", "-style fusion", "Exit status:", "  2  bad command line"})
      EXPECT_TRUE(Line.Text.contains(QString::fromLatin1(Word))) << Word << " missing from\n" << Line.Text.toStdString();
    // The Qt options are one line of it, not a list of Qt's behind --help-all.
    EXPECT_FALSE(Line.Text.contains(QStringLiteral("--help-all"))) << Line.Text.toStdString();
  }
  for (const QStringList& Arguments : {QStringList{"--version"}, QStringList{"-v"}}) {
    const TCommandLine Line = Parse(Arguments);
    ASSERT_TRUE(Line.ExitStatus.has_value()) << Shown(Arguments);
    EXPECT_EQ(*Line.ExitStatus, 0);
    EXPECT_EQ(Line.Text, QStringLiteral("corebounce 9.8.7\n"));
  }
}

}  // namespace
