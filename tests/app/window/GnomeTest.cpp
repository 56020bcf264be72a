// The program in a real GNOME Shell 43 session (GnomeSession: nested on a
// private Xvfb, Wayland): launched from the shell, clicked on its title bar
// and in its picture, shown while the overview has the focus, scaled beyond
// the screen and maximised by the shell itself. The pointer is Xvfb's,
// moved with xdotool over the nested shell's window. Skipped, saying why,
// where no GNOME session can be had (scripts/setup.sh installs one).
#include "tests/app/window/GnomeSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

namespace {

const QString AppId = QStringLiteral("io.github.corebounce.CoreBounce");
const QString DesktopId = AppId + QStringLiteral(".desktop");
constexpr int TitleBarHeight = 30;  // Qt's own title bar on Wayland

// Long enough for a click's events to reach the program and be handled.
constexpr int SettleMs = 2000;

bool IsProgramWindow(const QJsonObject& Window) { return Window.value(QStringLiteral("wmClass")).toString() == AppId; }
QString TitleOf(const QJsonObject& Window) { return Window.value(QStringLiteral("title")).toString(); }
bool HasParent(const QJsonObject& Window) { return !Window.value(QStringLiteral("parent")).isNull(); }

QString Text(const QJsonArray& Windows) {
  return QString::fromUtf8(QJsonDocument(Windows).toJson(QJsonDocument::Compact));
}

class GnomeShell : public testing::Test {
protected:
  void SetUp() override {
    const QString Missing = TGnomeSession::Missing();
    if (!Missing.isEmpty())
      GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs it)";
    // Launched from the shell's menu: the script records the startup id the
    // shell gave and what the program said to the compositor.
    Session.InstallApplication(DesktopId, QStringLiteral("corebounce"),
                               QStringLiteral("#!/bin/sh\n"
                                              "printf '%s' \"$DESKTOP_STARTUP_ID\" > startup-id\n"
                                              "export QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1\n"
                                              "exec '%1' 2> wayland.log\n")
                                   .arg(QStringLiteral(COREBOUNCE_PROGRAM)));
    const QString Failed = Session.Start();
    if (!Failed.isEmpty())
      GTEST_SKIP() << "no GNOME Shell session: " << qPrintable(Failed);
  }

  // The program's main window (not its dialog) once it has one; else why not.
  std::optional<QJsonObject> MainWindow() {
    for (const QJsonValue& Value : Session.Windows())
      if (IsProgramWindow(Value.toObject()) && !HasParent(Value.toObject()))
        return Value.toObject();
    return std::nullopt;
  }

  bool WaitForMainWindow(const std::function<bool(const QJsonObject&)>& Holds) {
    return WaitFor([&] {
      const std::optional<QJsonObject> Window = MainWindow();
      return Window && Holds(*Window);
    });
  }

  std::optional<QJsonObject> Dialog() {
    for (const QJsonValue& Value : Session.Windows())
      if (IsProgramWindow(Value.toObject()) && HasParent(Value.toObject()))
        return Value.toObject();
    return std::nullopt;
  }

  QProcess& StartProgram(const QList<QPair<QString, QString>>& Variables = {}) {
    QProcessEnvironment Env = Session.ClientEnvironment();
    for (const auto& [Name, Value] : Variables)
      Env.insert(Name, Value);
    return Session.Display().StartWith(Env, QStringLiteral(COREBOUNCE_PROGRAM), {});
  }

  // The pointer on Xvfb, where the nested shell's window covers the screen.
  bool Pointer(const QStringList& Arguments) {
    QProcess Xdotool;
    Xdotool.setProcessEnvironment(Session.Display().Environment());
    Xdotool.start(QStringLiteral("xdotool"), Arguments);
    return Xdotool.waitForFinished(30000) && Xdotool.exitCode() == 0;
  }

  static QStringList At(const QPoint& P) {
    return {QStringLiteral("mousemove"), QString::number(P.x()), QString::number(P.y())};
  }

  TGnomeSession Session;
};

bool Starts(const QString& Title) { return Title.startsWith(QStringLiteral("RenderTime")); }
// On the screen with its first frame's caption (the shell knows a window a
// moment before it places it).
bool Shown(const QJsonObject& Window) { return Starts(TitleOf(Window)) && !FrameOf(Window).isEmpty(); }

// GNOME shows the launch (the spinner beside the name in the top bar) until
// the new window hands back the launch's token, or gives up after about 15 s.
TEST_F(GnomeShell, ALaunchFromTheShellGetsItsTokenBackFromTheWindow) {
  const QDir Launched(Session.Home() + QStringLiteral("/launched"));
  ASSERT_EQ(Session.Act(QStringLiteral("Launch"), {DesktopId}), QString());
  ASSERT_TRUE(WaitForMainWindow([](const QJsonObject& W) { return Starts(TitleOf(W)); })) << qPrintable(Session.Log());
  QFile IdFile(Launched.filePath(QStringLiteral("startup-id")));
  ASSERT_TRUE(IdFile.open(QIODevice::ReadOnly));
  const QString Id = QString::fromUtf8(IdFile.readAll());
  ASSERT_FALSE(Id.isEmpty()) << "the shell launched the program without a startup id";
  const QString Activation = QStringLiteral(".activate(\"%1\"").arg(Id);
  const auto Said = [&] {
    QFile Log(Launched.filePath(QStringLiteral("wayland.log")));
    return Log.open(QIODevice::ReadOnly) ? QString::fromUtf8(Log.readAll()) : QString();
  };
  EXPECT_TRUE(WaitFor([&] { return Said().contains(Activation); }))
      << "the window never handed back the token " << qPrintable(Id);
  EXPECT_TRUE(WaitFor([&] {
    return Session.Call(QStringLiteral("AppState"), {DesktopId}).contains(QStringLiteral("\"running\""));
  })) << qPrintable(Session.Call(QStringLiteral("AppState"), {DesktopId}));
  EXPECT_TRUE(WaitForMainWindow([](const QJsonObject& W) { return W.value(QStringLiteral("focus")).toBool(); }))
      << qPrintable(Text(Session.Windows()));
}

// A press on the title bar's maximise button whose release lands in the
// picture (the window grew under the pointer while the button was held) is
// no click in the window; neither are clicks on the button. A click in the
// picture opens the settings, as the window's child.
TEST_F(GnomeShell, TitleBarClicksNeverOpenTheSettingsAClickInThePictureDoes) {
  // Launched as a user launches it, so that GNOME gives the window the focus
  // (one started from outside the shell may not get it).
  ASSERT_EQ(Session.Act(QStringLiteral("Launch"), {DesktopId}), QString());
  ASSERT_TRUE(WaitForMainWindow(
      [](const QJsonObject& W) { return Shown(W) && W.value(QStringLiteral("focus")).toBool(); }))
      << qPrintable(Text(Session.Windows())) << qPrintable(Session.Log());
  // Settled after its activation.
  std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
  const QRect Normal = FrameOf(*MainWindow());
  // Qt's title bar: the maximise button's centre is 40 pixels from the
  // right edge and 15 from the top.
  const auto MaximiseButton = [](const QRect& Frame) { return QPoint(Frame.right() - 39, Frame.top() + 15); };
  const QRect Work = Session.WorkArea();
  // Maximised and at the maximised size.
  const auto Maximised = [&](const QJsonObject& W) {
    return W.value(QStringLiteral("maximised")).toBool() && FrameOf(W) == Work;
  };

  ASSERT_TRUE(Pointer(At(MaximiseButton(Normal)) << QStringLiteral("mousedown") << QStringLiteral("1")));
  ASSERT_EQ(Session.Act(QStringLiteral("MaximiseTopmost")), QString());
  const auto MaximisedState = [](const QJsonObject& W) { return W.value(QStringLiteral("maximised")).toBool(); };
  ASSERT_TRUE(WaitForMainWindow(MaximisedState)) << qPrintable(Text(Session.Windows()));
  // The window takes the size while the press is held (on a loaded machine
  // Qt was seen to keep its own size until the release: then the release is
  // on the button, which is no click in the window either).
  WaitFor([&] { return MainWindow() && Maximised(*MainWindow()); }, 10);
  ASSERT_TRUE(Pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));
  const bool InPicture = FrameOf(*MainWindow()).contains(MaximiseButton(Normal) + QPoint(0, TitleBarHeight));
  std::cout << "the release was over " << (InPicture ? "the picture" : "the title bar") << "\n";

  // The button, clicked twice: each is a click on the title bar only. What
  // each does to the size is said, not judged: after the crossed states Qt
  // and GNOME were seen to disagree on a loaded machine (GNOME maximised, Qt
  // at its own size, the button then asking for the maximise GNOME already
  // gave; see the README).
  for (int Click = 0; Click < 2; ++Click) {
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    const QPoint Button = MaximiseButton(FrameOf(*MainWindow()));
    if (!Work.contains(Button))
      break;  // off the screen
    ASSERT_TRUE(Pointer(At(Button) << QStringLiteral("click") << QStringLiteral("1")));
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    const QJsonObject W = *MainWindow();
    std::cout << "after a click on the maximise button: " << (MaximisedState(W) ? "maximised" : "not maximised")
              << " at " << FrameOf(W).width() << " x " << FrameOf(W).height() << "\n";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
  EXPECT_FALSE(Dialog()) << "a title bar click opened the settings: " << qPrintable(Text(Session.Windows()));
  EXPECT_TRUE(Session.Call(QStringLiteral("AppState"), {DesktopId}).contains(QStringLiteral("\"running\"")))
      << "the program ended: " << qPrintable(Session.Log());

  ASSERT_TRUE(Pointer(At(FrameOf(*MainWindow()).center()) << QStringLiteral("click") << QStringLiteral("1")));
  ASSERT_TRUE(WaitFor([&] { return Dialog() && !FrameOf(*Dialog()).isEmpty(); }))
      << qPrintable(Text(Session.Windows()));
  const QJsonObject Settings = *Dialog();
  EXPECT_EQ(Settings.value(QStringLiteral("parent")).toString(), AppId);
  // Where GNOME 43 puts it (see the README): on the work area, the first free
  // place, not over the window.
  EXPECT_TRUE(Work.contains(FrameOf(Settings))) << qPrintable(Text(Session.Windows()));
  std::cout << "GNOME placed the settings dialog at " << FrameOf(Settings).x() << ", " << FrameOf(Settings).y()
            << " on the work area " << Work.x() << ", " << Work.y() << " " << Work.width() << " x " << Work.height()
            << "\n";
}

// Shown while the overview holds the focus, the window draws its first frame
// and caption at once instead of staying black with its designer's caption.
TEST_F(GnomeShell, AWindowShownUnderTheOverviewDrawsItsFirstFrameAndCaption) {
  ASSERT_EQ(Session.Act(QStringLiteral("Overview"), {true}), QString());
  StartProgram();
  ASSERT_TRUE(WaitForMainWindow([](const QJsonObject& W) { return !TitleOf(W).isEmpty(); }))
      << qPrintable(Session.Log());
  EXPECT_TRUE(WaitForMainWindow([](const QJsonObject& W) { return Starts(TitleOf(W)); }))
      << qPrintable(Text(Session.Windows()));
  EXPECT_FALSE(MainWindow()->value(QStringLiteral("focus")).toBool()) << "the overview should hold the focus";
}

// At QT_SCALE_FACTOR=2 the window is larger than the 1280 x 1024 screen; its
// title bar stays on the work area, where it can be grabbed.
TEST_F(GnomeShell, AScaledWindowLargerThanTheScreenKeepsItsTitleBarOnIt) {
  StartProgram({{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
  ASSERT_TRUE(WaitForMainWindow(Shown)) << qPrintable(Session.Log());
  const QRect Frame = FrameOf(*MainWindow());
  const QRect Work = Session.WorkArea();
  EXPECT_GT(Frame.width(), Work.width()) << "not larger than the screen";
  EXPECT_GE(Frame.top(), Work.top());
  EXPECT_LE(Frame.top() + 2 * TitleBarHeight, Work.bottom());
  EXPECT_GE(Frame.left(), Work.left());
  std::cout << "GNOME placed the " << Frame.width() << " x " << Frame.height() << " window at " << Frame.x() << ", "
            << Frame.y() << "\n";
}

// The shell maximises the window of its own accord (as its key binding or
// tiling does): both windows take the size, draw centred and go back.
TEST_F(GnomeShell, BothWindowsMaximisedByTheShellDrawCentredAndGoBack) {
  const TClientRun Probe = RunClient(QStringLiteral(COREBOUNCE_WAYLAND_PROBE), Session.ClientEnvironment(),
                                     QStringList{QStringLiteral("--compositor")} +
                                         Session.CommandLine(QStringLiteral("MaximiseTopmost")));
  ASSERT_TRUE(Probe.Finished) << "the probe hung: " << qPrintable(Probe.Output);
  EXPECT_EQ(Probe.ExitCode, 0) << qPrintable(Probe.Output) << qPrintable(Session.Log());
  EXPECT_EQ(Probe.Output.count(QStringLiteral(", drawn centred\n")), 2) << qPrintable(Probe.Output);
}

}  // namespace
