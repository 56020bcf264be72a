// The main window is centred with its frame: the computation for frames of
// several shapes, and the framed window under Xvfb with a window manager.
#include "app/uCentre.h"
#include "tests/app/window/DisplaySession.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Twice the centre, so an odd leftover pixel still compares exactly.
QPoint DoubleCentre(const QRect& R) { return {2 * R.x() + R.width(), 2 * R.y() + R.height()}; }

void ExpectCentred(const QRect& Inner, const QRect& Outer, const char* What) {
  const QPoint Offset = DoubleCentre(Inner) - DoubleCentre(Outer);
  EXPECT_LE(std::abs(Offset.x()), 1) << What;
  EXPECT_LE(std::abs(Offset.y()), 1) << What;
}

struct TFrameCase {
  const char* Name;
  QMargins Frame;
  QRect Available;
};

TEST(Centre, FrameOriginCentresTheFramedWindow) {
  const TFrameCase Cases[] = {
      {"no frame", {}, QRect(0, 0, 1280, 1024)},
      {"title bar and thin border", QMargins(1, 21, 1, 1), QRect(0, 0, 1280, 1024)},
      {"thick title bar, odd sizes", QMargins(5, 37, 4, 6), QRect(0, 0, 1365, 767)},
      {"panel above, screen to the right", QMargins(1, 21, 1, 1), QRect(1920, 32, 1280, 992)},
  };
  const QSize Client(800, 600);
  for (const TFrameCase& Case : Cases) {
    const QPoint Origin = CentredFrameOrigin(Client, Case.Frame, Case.Available);
    ExpectCentred(QRect(Origin, Client.grownBy(Case.Frame)), Case.Available, Case.Name);
  }
}

// A window larger than the free area (800 x 600 at QT_SCALE_FACTOR=2 on a
// 1280 x 1024 screen is 640 x 512 logical) keeps its title bar and left
// edge on it; one that fits in one direction is still centred in that one.
TEST(Centre, WindowLargerThanTheFreeAreaKeepsItsTitleBarOnIt) {
  struct TLargeCase {
    const char* Name;
    QRect Available;
    QPoint Origin;
  };
  const QMargins Frame(1, 21, 1, 1);
  const TLargeCase Cases[] = {
      {"larger both ways", QRect(0, 0, 640, 512), QPoint(0, 0)},
      {"panel above", QRect(0, 16, 640, 496), QPoint(0, 16)},
      {"second screen", QRect(1280, 0, 640, 512), QPoint(1280, 0)},
      {"taller only", QRect(0, 0, 1280, 512), QPoint((1280 - 802) / 2, 0)},
  };
  for (const TLargeCase& Case : Cases)
    EXPECT_EQ(CentredFrameOrigin(QSize(800, 600), Frame, Case.Available), Case.Origin) << Case.Name;
}

QRect ParseRect(const QString& Output, const QString& Name) {
  for (const QString& Line : Output.split(QLatin1Char('\n'))) {
    const QStringList Fields = Line.split(QLatin1Char(' '));
    if (Fields.size() == 5 && Fields[0] == Name)
      return QRect(Fields[1].toInt(), Fields[2].toInt(), Fields[3].toInt(), Fields[4].toInt());
  }
  return {};
}

TEST(Centre, FramedWindowSitsInTheMiddleUnderAWindowManager) {
  const QString Missing = MissingPrograms({QStringLiteral("Xvfb"), QStringLiteral("openbox")});
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs them)";
  QString Output;
  const QString Failed = RunUnderOpenbox(QStringLiteral(COREBOUNCE_CENTRE_PROBE), Output);
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);
  const QRect Client = ParseRect(Output, QStringLiteral("client"));
  const QRect Frame = ParseRect(Output, QStringLiteral("frame"));
  const QRect Available = ParseRect(Output, QStringLiteral("available"));
  ASSERT_FALSE(Available.isEmpty()) << qPrintable(Output);
  EXPECT_EQ(Client.size(), QSize(800, 600)) << qPrintable(Output);
  EXPECT_GT(Frame.height(), Client.height()) << "not framed: " << qPrintable(Output);
  ExpectCentred(Frame, Available, qPrintable(Output));
}

// At QT_SCALE_FACTOR=2 the session's 1280 x 1024 screen is 640 x 512 in
// logical pixels, smaller than the window: its frame starts at the free
// area's corner, title bar on screen.
TEST(Centre, ScaledWindowLargerThanTheScreenKeepsItsTitleBarOnIt) {
  const QString Missing = MissingPrograms({QStringLiteral("Xvfb"), QStringLiteral("openbox")});
  if (!Missing.isEmpty())
    GTEST_SKIP() << qPrintable(Missing) << " (scripts/setup.sh installs them)";
  QString Output;
  const QString Failed = RunUnderOpenbox(QStringLiteral(COREBOUNCE_CENTRE_PROBE), Output,
                                         {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
  ASSERT_TRUE(Failed.isEmpty()) << qPrintable(Failed);
  const QRect Frame = ParseRect(Output, QStringLiteral("frame"));
  const QRect Available = ParseRect(Output, QStringLiteral("available"));
  ASSERT_FALSE(Available.isEmpty()) << qPrintable(Output);
  EXPECT_GT(Frame.width(), Available.width()) << qPrintable(Output);
  EXPECT_EQ(Frame.topLeft(), Available.topLeft()) << qPrintable(Output);
}

}  // namespace
