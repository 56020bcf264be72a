// Both fixed-size windows under a real Wayland compositor (Weston's x11
// backend on a private Xvfb, which gives the session a seat): a maximise
// request, as Qt's decoration button sends it, leaves each window at its size
// and the program running. Skipped where Xvfb, Weston or Qt's Wayland
// platform is missing (scripts/setup.sh installs them).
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

// How the request reaches the compositor: together with the window's
// withdrawal, or alone first, so that the compositor configures the
// maximised size before the withdrawal arrives (Qt's threads may flush the
// request at any moment, so both happen in use).
struct TRequestOrder {
  const char* Name;
  QStringList ProbeArguments;
};

void PrintTo(const TRequestOrder& Order, std::ostream* Out) { *Out << Order.Name; }

class Wayland : public testing::TestWithParam<TRequestOrder> {};

TEST_P(Wayland, MaximiseRequestsLeaveBothWindowsAtTheirSizeAndTheProgramRunning) {
  const QString Missing = MissingTool();
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs it)";
  TDisplaySession Session;
  QString Failed = Session.StartXvfb();
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);
  // Larger than the main window with its decoration, so a maximised
  // configure would ask for a size other than the fixed one.
  Failed = Session.Start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=x11-backend.so"),
                          QStringLiteral("--socket=") + QLatin1String(SocketName), QStringLiteral("--width=1200"),
                          QStringLiteral("--height=900"), QStringLiteral("--idle-time=0")},
                         QLatin1String(SocketName));
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);

  // A Wayland client with no X display to fall back to.
  QProcessEnvironment Env = Session.Environment();
  Env.remove(QStringLiteral("DISPLAY"));
  Env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  const TClientRun Probe = RunClient(QStringLiteral(COREBOUNCE_WAYLAND_PROBE), Env, GetParam().ProbeArguments);
  const QString& Output = Probe.Output;
  ASSERT_TRUE(Probe.Finished) << "the probe hung: " << qPrintable(Output);
  EXPECT_EQ(Probe.ExitCode, 0) << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("main window: 800 x 600 after a maximise request\n")))
      << qPrintable(Output);
  EXPECT_TRUE(Output.contains(QStringLiteral("settings dialog: 471 x 224 after a maximise request\n")))
      << qPrintable(Output);
}

INSTANTIATE_TEST_SUITE_P(Orders, Wayland,
                         testing::Values(TRequestOrder{"WithdrawnTogether", {}},
                                         TRequestOrder{"ConfiguredFirst", {QStringLiteral("--configured-first")}}),
                         [](const testing::TestParamInfo<TRequestOrder>& Info) { return Info.param.Name; });

}  // namespace
