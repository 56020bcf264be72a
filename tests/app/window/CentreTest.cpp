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

}  // namespace
