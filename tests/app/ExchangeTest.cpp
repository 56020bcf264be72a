// The settings exchange as the user drives it: a click in the main window
// opens the dialog modally, and whatever way it closes, the thread pool and
// the sprite pool are built anew.
#include "app/uMainWindow.h"
#include "app/uSettingsDialog.h"
#include "app/uCommandLine.h"
#include "scene/uRandom.h"
#include "multicore/uMultiCore.h"
#include "tests/app/DialogDriver.h"
#include "tests/support/PrintSettings.h"
#include "tests/support/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Event-loop passes to wait for frames before giving up; a pass with nothing
// to draw returns at once, so this bounds a wait without reading a clock.
constexpr int MaxPasses = 200000;
// Passes the open dialog runs, to show that no frame is drawn meanwhile (the
// main window's idle timer is stopped while the dialog is up).
constexpr int PassesWhileOpen = 50;

template <class T>
T* Control(TSettingsDialog& Dialog, const char* Name) {
  T* Found = Dialog.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(Found, nullptr) << Name;
  return Found;
}

using TPlace = std::tuple<int32_t, int32_t, int32_t, int32_t>;

std::vector<TPlace> Places(const TMainWindow& Form) {
  std::vector<TPlace> Result;
  for (int32_t i = 0; i < Form.ObjectCount(); ++i) {
    const THogeObject& O = Form.Object(i);
    Result.emplace_back(O.X(), O.Y(), O.DX(), O.DY());
  }
  return Result;
}

class ExchangeTest : public testing::Test {
protected:
  void SetUp() override {
    TestApp();
    Form = std::make_unique<TMainWindow>();
    Form->show();
    ASSERT_TRUE(RunFrames(2)) << "the main window never drew";
  }
  void TearDown() override { Form.reset(); }

  // Runs the event loop until N more frames were drawn; false if they never come.
  bool RunFrames(uint64_t N) {
    const uint64_t Wanted = Form->FrameCount() + N;
    for (int i = 0; i < MaxPasses && Form->FrameCount() < Wanted; ++i)
      QCoreApplication::processEvents();
    return Form->FrameCount() >= Wanted;
  }

  // Clicks the main window and hands the open dialog to Act. Checks what
  // holds for every exchange: the dialog is the main window's, no frame is
  // drawn while it is open, it is gone afterwards and frames resume.
  void Exchange(const std::function<void(TSettingsDialog&)>& Act) {
    const TDriveResult Drive = DriveModalDialog(
        [&] { QTest::mouseClick(Form.get(), Qt::LeftButton, {}, QPoint(400, 300)); },
        [&](TSettingsDialog& Dialog) {
          EXPECT_EQ(Dialog.parentWidget(), Form.get());
          const uint64_t Frames = Form->FrameCount();
          for (int i = 0; i < PassesWhileOpen; ++i)
            QCoreApplication::processEvents();
          EXPECT_EQ(Form->FrameCount(), Frames) << "a frame was drawn behind the dialog";
          EXPECT_FALSE(Form->isActiveWindow());
          Act(Dialog);
        });
    ASSERT_TRUE(Drive.Acted) << "the click opened no modal settings dialog";
    EXPECT_FALSE(Drive.LeftOpen) << "the dialog did not close";
    EXPECT_TRUE(Form->findChildren<TSettingsDialog*>().isEmpty()) << "the dialog was not freed";
  }

  void ExpectFramesResume() { EXPECT_TRUE(RunFrames(2)) << "frames did not resume after the dialog"; }

  std::unique_ptr<TMainWindow> Form;
};

TEST_F(ExchangeTest, DialogOpensWithTheStartSettings) {
  Exchange([](TSettingsDialog& D) {
    EXPECT_EQ(Control<QSlider>(D, "LevelSlider")->value(), 2);
    EXPECT_EQ(Control<QSlider>(D, "ThreadSlider")->value(), 2);
    EXPECT_TRUE(Control<QCheckBox>(D, "AssignProcessorsBox")->isChecked());
    EXPECT_EQ(Control<QComboBox>(D, "PatternBox")->currentText(), QStringLiteral("サークルライン"));
    EXPECT_EQ(Control<QLabel>(D, "LevelLabel")->text(), QStringLiteral(" 2 Level"));
    EXPECT_EQ(Control<QLabel>(D, "ThreadLabel")->text(), QStringLiteral(" 2 Thread"));
    Control<QPushButton>(D, "CancelButton")->click();
  });
  ExpectFramesResume();
}

// The window starts with what the command line chose, and the dialog opens
// with those values, not the defaults.
TEST_F(ExchangeTest, DialogOpensWithTheCommandLineSettings) {
  struct TCase {
    QStringList Arguments;
    const char* LevelLabel;
    const char* ThreadLabel;
    bool Pinned;
    int Pattern;
  };
  const TCase Cases[] = {
      {{"--level", "7", "--threads", "12", "--no-pin", "--pattern", "spiral"}, " 7 Level", "12 Thread", false, 4},
      {{"-l", "0", "-t", "16", "-p", "mix"}, " 0 Level", "16 Thread", true, 5},
      {{"--pattern=1", "--threads=1"}, " 2 Level", " 1 Thread", true, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Arguments.join(QLatin1Char(' ')).toStdString());
    const TCommandLine Line = ParseCommandLine(QStringList{QStringLiteral("corebounce")} + C.Arguments);
    ASSERT_FALSE(Line.ExitStatus.has_value()) << Line.Text.toStdString();
    const TSettings Start = Line.Options.Settings;
    Form.reset();
    Form = std::make_unique<TMainWindow>(Start);
    Form->show();
    ASSERT_TRUE(RunFrames(1)) << "the main window never drew";
    EXPECT_EQ(Form->ObjectCount(), Start.FLevel * ObjectsPerLevel);
    EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(Start.FThreadCount));
    EXPECT_EQ(MultiCore->AssignsProcessors(), C.Pinned);
    Exchange([&](TSettingsDialog& D) {
      EXPECT_EQ(Control<QLabel>(D, "LevelLabel")->text(), QString::fromLatin1(C.LevelLabel));
      EXPECT_EQ(Control<QLabel>(D, "ThreadLabel")->text(), QString::fromLatin1(C.ThreadLabel));
      EXPECT_EQ(Control<QCheckBox>(D, "AssignProcessorsBox")->isChecked(), C.Pinned);
      EXPECT_EQ(Control<QComboBox>(D, "PatternBox")->currentIndex(), C.Pattern);
      Control<QPushButton>(D, "CancelButton")->click();
    });
    EXPECT_EQ(Form->Settings(), Start);
    ExpectFramesResume();
  }
}

TEST_F(ExchangeTest, SettingsHandedInShowAndLabelsPad) {
  Form->SetSettings({7, 12, false, 4});
  Exchange([](TSettingsDialog& D) {
    EXPECT_EQ(Control<QLabel>(D, "LevelLabel")->text(), QStringLiteral(" 7 Level"));
    EXPECT_EQ(Control<QLabel>(D, "ThreadLabel")->text(), QStringLiteral("12 Thread"));
    EXPECT_FALSE(Control<QCheckBox>(D, "AssignProcessorsBox")->isChecked());
    EXPECT_EQ(Control<QComboBox>(D, "PatternBox")->currentIndex(), 4);
    Control<QPushButton>(D, "CancelButton")->click();
  });
  EXPECT_EQ(Form->ObjectCount(), 7 * 200);
  EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(12));
}

TEST_F(ExchangeTest, OkWithLevelZeroGivesAnEmptyPoolAndBlackFrames) {
  Exchange([](TSettingsDialog& D) {
    Control<QSlider>(D, "LevelSlider")->setValue(0);
    QTest::mouseClick(Control<QPushButton>(D, "OkButton"), Qt::LeftButton);
  });
  EXPECT_EQ(Form->Settings().FLevel, 0);
  EXPECT_EQ(Form->ObjectCount(), 0);
  ExpectFramesResume();
  const THogeBitmap& Target = Form->Render()->Target();
  int Lit = 0;
  for (int32_t y = 0; y < Target.Height(); ++y)
    for (int32_t x = 0; x < Target.Width(); ++x)
      Lit += (Target.Rows()[y][x] & 0xFFFFFFu) != 0;
  EXPECT_EQ(Lit, 0) << "pixels that are not black";
  EXPECT_TRUE(Form->windowTitle().endsWith(QStringLiteral("0Level(0 obj)]")))
      << Form->windowTitle().toStdString();
}

// The pool follows the dialog: its size is clamped to the machine, and its
// workers are tied to processors only when the box is checked.
TEST_F(ExchangeTest, OkRebuildsThePoolFromThreadsAndTies) {
  struct TCase {
    int Threads;
    bool Assign;
  };
  for (const TCase& C : {TCase{16, true}, TCase{16, false}, TCase{1, true}, TCase{5, false}}) {
    Exchange([&](TSettingsDialog& D) {
      Control<QSlider>(D, "ThreadSlider")->setValue(C.Threads);
      Control<QCheckBox>(D, "AssignProcessorsBox")->setChecked(C.Assign);
      Control<QPushButton>(D, "OkButton")->click();
    });
    SCOPED_TRACE(testing::Message() << C.Threads << " threads, assign " << C.Assign);
    EXPECT_EQ(Form->Settings(), (TSettings{2, C.Threads, C.Assign, 0}));
    ASSERT_NE(MultiCore, nullptr);
    EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(C.Threads));
    EXPECT_EQ(MultiCore->AssignsProcessors(), C.Assign);
    for (int32_t i = 0; i < MultiCore->ThreadCount(); ++i)
      EXPECT_EQ(MultiCore->Thread(i).PlannedProcessor() >= 0, C.Assign) << "worker " << i;
    ExpectFramesResume();
    EXPECT_TRUE(Form->windowTitle().contains(
        QStringLiteral("[%1Thread ").arg(UsableThreadCount(C.Threads))))
        << Form->windowTitle().toStdString();
  }
}

// Cancel and the close box keep the settings, yet the workers and every
// sprite are new.
TEST_F(ExchangeTest, CancelAndCloseBoxKeepSettingsButRebuild) {
  const std::pair<const char*, std::function<void(TSettingsDialog&)>> Closers[] = {
      {"Cancel",
       [](TSettingsDialog& D) { QTest::mouseClick(Control<QPushButton>(D, "CancelButton"), Qt::LeftButton); }},
      {"close box", [](TSettingsDialog& D) { D.windowHandle()->close(); }},
  };
  for (const auto& [Name, Close] : Closers) {
    SCOPED_TRACE(Name);
    ASSERT_TRUE(RunFrames(1));
    ASSERT_GT(MultiCore->DispatchCount(), 0u);
    const std::vector<TPlace> Before = Places(*Form);
    Exchange([&](TSettingsDialog& D) {
      Control<QSlider>(D, "LevelSlider")->setValue(9);
      Control<QSlider>(D, "ThreadSlider")->setValue(14);
      Control<QCheckBox>(D, "AssignProcessorsBox")->setChecked(false);
      Control<QComboBox>(D, "PatternBox")->setCurrentIndex(5);
      Close(D);
    });
    EXPECT_EQ(Form->Settings(), (TSettings{2, 2, true, 0}));
    // No frame has run since: a manager that dispatched nothing is a new one.
    EXPECT_EQ(MultiCore->DispatchCount(), 0u);
    EXPECT_EQ(MultiCore->ThreadCount(), UsableThreadCount(2));
    const std::vector<TPlace> After = Places(*Form);
    ASSERT_EQ(After.size(), Before.size());
    int Unmoved = 0;
    for (size_t i = 0; i < After.size(); ++i)
      Unmoved += After[i] == Before[i];
    // Old sprites, untouched while the dialog was open, would all match.
    EXPECT_LT(Unmoved, 4) << "sprites were not placed anew";
    for (int32_t i = 0; i < Form->ObjectCount(); ++i)
      ASSERT_EQ(Form->Object(i).Bitmap(), Form->Bitmap(0));
    ExpectFramesResume();
  }
}

TEST_F(ExchangeTest, MixDrawsFromAllFiveImages) {
  RandSeed(20240601);
  Exchange([](TSettingsDialog& D) {
    Control<QSlider>(D, "LevelSlider")->setValue(10);
    Control<QComboBox>(D, "PatternBox")->setCurrentIndex(5);
    EXPECT_EQ(Control<QComboBox>(D, "PatternBox")->currentText(), QStringLiteral("ミックス"));
    Control<QPushButton>(D, "OkButton")->click();
  });
  EXPECT_EQ(Form->Settings().FPattern, MixedPattern);
  ASSERT_EQ(Form->ObjectCount(), 2000);
  std::vector<int> PerImage(SceneImageCount, 0);
  for (int32_t i = 0; i < Form->ObjectCount(); ++i) {
    int Found = -1;
    for (int k = 0; k < SceneImageCount; ++k)
      if (Form->Object(i).Bitmap() == Form->Bitmap(k))
        Found = k;
    ASSERT_GE(Found, 0) << "object " << i << " has an image that is not one of the five";
    ++PerImage[size_t(Found)];
  }
  for (int k = 0; k < SceneImageCount; ++k)
    EXPECT_GT(PerImage[size_t(k)], 0) << "image " << k << " never drawn";
  ExpectFramesResume();
}

// Hundreds of exchanges in a row, each way of closing in turn and frames in
// between: none hangs, each leaves exactly the pool its settings ask for,
// and (under the sanitizers) nothing leaks or races.
TEST_F(ExchangeTest, RepeatedExchangesNeverHangOrLeak) {
  constexpr int Cycles = 300;
  for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << Cycle);
    const int Level = Cycle % 3;
    const int Threads = 1 + Cycle % 16;
    const bool Assign = Cycle % 2 == 0;
    const int Pattern = Cycle % 6;
    const int Way = Cycle % 3;
    const TSettings Old = Form->Settings();
    Exchange([&](TSettingsDialog& D) {
      Control<QSlider>(D, "LevelSlider")->setValue(Level);
      Control<QSlider>(D, "ThreadSlider")->setValue(Threads);
      Control<QCheckBox>(D, "AssignProcessorsBox")->setChecked(Assign);
      Control<QComboBox>(D, "PatternBox")->setCurrentIndex(Pattern);
      if (Way == 0)
        Control<QPushButton>(D, "OkButton")->click();
      else if (Way == 1)
        Control<QPushButton>(D, "CancelButton")->click();
      else
        D.windowHandle()->close();
    });
    const TSettings Chosen{Level, Threads, Assign, Pattern};
    ASSERT_EQ(Form->Settings(), Way == 0 ? Chosen : Old);
    ASSERT_EQ(Form->ObjectCount(), Form->Settings().FLevel * 200);
    ASSERT_EQ(MultiCore->ThreadCount(), UsableThreadCount(Form->Settings().FThreadCount));
    ASSERT_TRUE(RunFrames(1)) << "frames did not resume";
  }
}

}  // namespace
