// Both windows under a real Wayland compositor (Weston's x11 backend on a
// private Xvfb, which gives the session a seat): however a window comes to
// be maximised, it takes the compositor's size (a window that does not is a
// protocol error, which ends the program), draws its content centred there
// and goes back to its own size when it asks. Skipped where Xvfb, Weston,
// xdotool or Qt's Wayland platform is missing (scripts/setup.sh installs
// them).
#include "tests/app/window/DisplaySession.h"

#include <QDir>
#include <QLibraryInfo>
#include <gtest/gtest.h>

#include <ostream>

namespace {

const char* const SocketName = "corebounce-test";

QString MissingTool() {
  const QString Missing = MissingPrograms({QStringLiteral("Xvfb"), QStringLiteral("weston")});
  if (!Missing.isEmpty())
    return Missing;
  const QDir Platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  if (Platforms.entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
    return QStringLiteral("Qt's Wayland platform (qt6-wayland) missing");
  return {};
}

// How the maximise comes: asked by the program (as the decoration's button
// asks) and withdrawn at once, so that the compositor sees both together;
// asked and withdrawn only after the maximised configure; or from the
// compositor itself, through Weston's key binding for it (Super+Shift+M,
// pressed on Weston's X window with xdotool).
struct TMaximiseCase {
  const char* Name;
  QStringList ProbeArguments;
  bool NeedsXdotool;
};

void PrintTo(const TMaximiseCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Wayland : public testing::TestWithParam<TMaximiseCase> {};

TEST_P(Wayland, BothWindowsTakeTheMaximisedSizeDrawCorrectlyAndGoBack) {
  QString Missing = MissingTool();
  if (Missing.isEmpty() && GetParam().NeedsXdotool)
    Missing = MissingPrograms({QStringLiteral("xdotool")});
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs it)";
  TDisplaySession Session;
  QString Failed = Session.StartXvfb();
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);
  // Larger than the main window with its decoration, so a maximised
  // configure asks for a size other than the window's own.
  Failed = Session.Start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=x11-backend.so"),
                          QStringLiteral("--socket=") + QLatin1String(SocketName), QStringLiteral("--width=1200"),
                          QStringLiteral("--height=900"), QStringLiteral("--idle-time=0")},
                         QLatin1String(SocketName));
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);

  // A Wayland client; the X display stays named only for xdotool, Qt is
  // held to Wayland.
  QProcessEnvironment Env = Session.Environment();
  Env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  const TClientRun Probe = RunClient(QStringLiteral(COREBOUNCE_WAYLAND_PROBE), Env, GetParam().ProbeArguments);
  const QString& Output = Probe.Output;
  ASSERT_TRUE(Probe.Finished) << "the probe hung: " << qPrintable(Output);
  // Weston's key binding reached it through Xvfb and xdotool; where it
  // never acted, on a crowded machine, there is nothing to judge.
  if (Output.contains(QStringLiteral("the compositor did not act on its key")))
    GTEST_SKIP() << qPrintable(Output);
  EXPECT_EQ(Probe.ExitCode, 0) << qPrintable(Output) << qPrintable(Session.Log());
  EXPECT_EQ(Output.count(QStringLiteral(", drawn centred\n")), 2) << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("main window: 800 x 600 after a maximise\n"))) << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("settings dialog: 471 x 224 after a maximise\n")))
      << qPrintable(Output);
}

// Weston's x11 backend takes keys from its X window once it has the focus.
const QStringList PressMaximiseKey = {QStringLiteral("--compositor"), QStringLiteral("xdotool"),
                                      QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("weston"),
                                      QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                                      QStringLiteral("super+shift+m")};

INSTANTIATE_TEST_SUITE_P(
    Maximise, Wayland,
    testing::Values(TMaximiseCase{"WithdrawnTogether", {QStringLiteral("--together")}, false},
                    TMaximiseCase{"ConfiguredFirst", {QStringLiteral("--configured-first")}, false},
                    TMaximiseCase{"ByTheCompositor", PressMaximiseKey, true}),
    [](const testing::TestParamInfo<TMaximiseCase>& Info) { return Info.param.Name; });

}  // namespace
