// The settings dialog on its own: layout, captions, the hand-over of the four
// settings, and how each way of closing treats them.
#include "app/uSettingsDialog.h"
#include "tests/app/DialogDriver.h"
#include "tests/support/PrintSettings.h"
#include "tests/support/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QTest>
#include <QTextLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Drives a real TSettingsDialog, new for each test and owned by a visible parent window, through
// controls looked up by object name. The layout tests read geometry, flags, fonts and captions
// straight from the dialog, showing it first where that matters. The behaviour tests go through
// Exec, which hands settings in, runs the dialog modally and lets a callback work the controls.
// That callback also has to close the dialog; only then can the test look at the result code and
// Settings().
template <class T>
T* Control(const TSettingsDialog& Dialog, const char* Name) {
  // The search is recursive, so controls inside the group boxes are found from the dialog. A wrong
  // name or a wrong type both give null.
  T* Found = Dialog.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(Found, nullptr) << Name;
  return Found;
}

// Field order is level, thread count, processor ties, pattern index.
constexpr TSettings Defaults{2, 2, true, 0};

class SettingsDialogTest : public testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, so this comes first.
    TestApp();
    Owner = std::make_unique<QWidget>();
    Owner->setGeometry(300, 200, 400, 300);
    Owner->show();
    Dialog = new TSettingsDialog(Owner.get());
  }
  void TearDown() override {
    // Owner is the Qt parent and would delete the dialog with itself. Deleting the dialog first
    // takes it off the owner's child list; the other order would free it twice.
    delete Dialog;
    Owner.reset();
  }

  // Opens the dialog modally with S handed in, lets Act work on it, and
  // returns exec()'s result.
  int Exec(const TSettings& S, const std::function<void(TSettingsDialog&)>& Act) {
    Dialog->SetSettings(S);
    // Neither Accepted (1) nor Rejected (0), so a dialog that did not run cannot pass for either.
    int Code = -1;
    // exec() blocks until the dialog closes, so Act has to run while it is blocking. Code and the
    // objects Act captures stay alive because the drive ends before this method returns.
    const TDriveResult Drive = DriveModalDialog([&] { Code = Dialog->exec(); }, Act);
    EXPECT_TRUE(Drive.Acted) << "the dialog never showed modally";
    EXPECT_FALSE(Drive.LeftOpen) << "the dialog did not close";
    return Code;
  }

  QSlider* LevelSlider() const { return Control<QSlider>(*Dialog, "LevelSlider"); }
  QSlider* ThreadSlider() const { return Control<QSlider>(*Dialog, "ThreadSlider"); }
  QLabel* LevelLabel() const { return Control<QLabel>(*Dialog, "LevelLabel"); }
  QLabel* ThreadLabel() const { return Control<QLabel>(*Dialog, "ThreadLabel"); }
  QComboBox* PatternBox() const { return Control<QComboBox>(*Dialog, "PatternBox"); }
  QCheckBox* AssignProcessorsBox() const { return Control<QCheckBox>(*Dialog, "AssignProcessorsBox"); }
  QPushButton* OkButton() const { return Control<QPushButton>(*Dialog, "OkButton"); }
  QPushButton* CancelButton() const { return Control<QPushButton>(*Dialog, "CancelButton"); }

  std::unique_ptr<QWidget> Owner;
  TSettingsDialog* Dialog = nullptr;
};

// --- layout ----------------------------------------------------------------

struct TPlacement {
  const char* Name;
  const char* Parent;
  // Relative to the parent's top left corner, not to the dialog's.
  QRect Geometry;
};

// LevelSlider at (12, 20) in SceneGroup at (4, 4) thus sits at (16, 24) in the dialog. Moving a
// group box changes one row here, not those of its children.
const TPlacement Placements[] = {
    {"SceneGroup", "TSettingsDialog", {4, 4, 461, 89}},
    {"LevelSlider", "SceneGroup", {12, 20, 377, 25}},
    {"PatternBox", "SceneGroup", {18, 56, 147, 21}},
    {"ThreadGroup", "TSettingsDialog", {2, 99, 461, 90}},
    {"ThreadSlider", "ThreadGroup", {12, 20, 377, 25}},
    {"OkButton", "TSettingsDialog", {255, 195, 101, 25}},
    {"CancelButton", "TSettingsDialog", {362, 195, 101, 25}},
};

TEST_F(SettingsDialogTest, ControlsSitAtTheirPlacesAndSizes) {
  EXPECT_EQ(Dialog->size(), QSize(471, 224));
  for (const TPlacement& P : Placements) {
    const QWidget* W = Control<QWidget>(*Dialog, P.Name);
    ASSERT_NE(W, nullptr);
    // The parent is compared by object name, so the dialog itself must carry the name
    // "TSettingsDialog".
    EXPECT_EQ(W->parentWidget()->objectName(), QString::fromLatin1(P.Parent)) << P.Name;
    EXPECT_EQ(W->geometry(), P.Geometry) << P.Name;
  }
}

TEST_F(SettingsDialogTest, TextsGrowOnlyToTheRightOfTheirPlaces) {
  Dialog->show();
  struct TAnchor {
    const char* Name;
    QRect Designed;
  };
  const TAnchor Anchors[] = {{"LevelLabel", {395, 28, 23, 13}}, {"ThreadLabel", {395, 28, 43, 13}},
                             {"AssignProcessorsBox", {20, 60, 221, 17}}};
  for (const TAnchor& A : Anchors) {
    const QWidget* W = Control<QWidget>(*Dialog, A.Name);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->pos(), A.Designed.topLeft()) << A.Name;
    // This bounds the growth: a box starting at x 20 in a group 461 wide may become at most 441
    // wide.
    EXPECT_TRUE(W->parentWidget()->rect().contains(W->geometry())) << A.Name << " leaves its group box";
  }
  EXPECT_GE(AssignProcessorsBox()->width(), 221);
  EXPECT_GE(AssignProcessorsBox()->height(), 17);
}

TEST_F(SettingsDialogTest, IsAFixedDialogWithoutMinimiseOrMaximise) {
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("設定"));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(Dialog->minimumSize(), QSize(471, 224));
  EXPECT_EQ(Dialog->maximumSize(), QSize(471, 224));
  const Qt::WindowFlags Flags = Dialog->windowFlags();
  // Qt::Dialog shares a bit with Qt::Window, so the masked type is compared whole; testing for a
  // set bit would accept a plain window.
  EXPECT_EQ(Flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowContextHelpButtonHint);
}

TEST_F(SettingsDialogTest, UsesAnElevenPixelFont) {
  EXPECT_EQ(Dialog->font().pixelSize(), 11);
  // Only named controls count. Helper widgets that Qt creates inside them are unnamed or have a
  // "qt_" name, and may use another font.
  for (const QWidget* W : Dialog->findChildren<QWidget*>())
    if (!W->objectName().isEmpty() && !W->objectName().startsWith(QLatin1String("qt_"))) {
      EXPECT_EQ(W->font().pixelSize(), 11) << W->objectName().toStdString();
    }
}

TEST_F(SettingsDialogTest, IsCentredOnItsOwner) {
  Dialog->show();
  const QPoint Centre = Owner->frameGeometry().center();
  const QPoint Mine = Dialog->frameGeometry().center();
  // Centres are whole pixels and round when a size is even, so an offset such as one pixel each
  // way is accepted.
  EXPECT_LE((Mine - Centre).manhattanLength(), 2) << "owner centre " << Centre.x() << "," << Centre.y()
                                                   << " dialog centre " << Mine.x() << "," << Mine.y();
}

TEST_F(SettingsDialogTest, CaptionsAndItemsAreTheJapaneseOnes) {
  EXPECT_EQ(Control<QGroupBox>(*Dialog, "SceneGroup")->title(), QStringLiteral("与える負荷レベル"));
  EXPECT_EQ(Control<QGroupBox>(*Dialog, "ThreadGroup")->title(), QStringLiteral("分散処理スレッド数"));
  EXPECT_EQ(AssignProcessorsBox()->text(), QStringLiteral("スレッドをプロセスに可能な限り割り当てる。"));
  EXPECT_EQ(OkButton()->text(), QStringLiteral("OK"));
  EXPECT_EQ(CancelButton()->text(), QStringLiteral("Cancel"));
  // The order matters as much as the wording: the settings hold a pattern as its index in this
  // list, 0 to 5.
  const QStringList Items{QStringLiteral("サークルライン"), QStringLiteral("ボックスライン"),
                          QStringLiteral("フォグ"), QStringLiteral("ノイズ"),
                          QStringLiteral("ゾルベック"), QStringLiteral("ミックス")};
  // Stops here on a different count, since the loop below would overlook an extra item.
  ASSERT_EQ(PatternBox()->count(), Items.size());
  for (int i = 0; i < Items.size(); ++i)
    EXPECT_EQ(PatternBox()->itemText(i), Items[i]) << "item " << i;
  EXPECT_FALSE(PatternBox()->isEditable());
}

TEST_F(SettingsDialogTest, SlidersHaveTheirRangesStepsAndTicks) {
  struct TRange {
    QSlider* Slider;
    int Minimum, Maximum;
  };
  // OutOfRangeSettingsComeBackInRange relies on these limits; change both together.
  for (const TRange& R : {TRange{LevelSlider(), 0, 10}, TRange{ThreadSlider(), 1, 16}}) {
    EXPECT_EQ(R.Slider->minimum(), R.Minimum);
    EXPECT_EQ(R.Slider->maximum(), R.Maximum);
    EXPECT_EQ(R.Slider->pageStep(), 1);
    EXPECT_EQ(R.Slider->singleStep(), 1);
    EXPECT_EQ(R.Slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(R.Slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(R.Slider->tickInterval(), 1);
  }
}

TEST_F(SettingsDialogTest, TabOrderRunsThroughTheGroupsThenTheButtons) {
  const QWidget* Expected[] = {LevelSlider(),         PatternBox(), ThreadSlider(),
                               AssignProcessorsBox(), OkButton(),   CancelButton()};
  std::vector<const QWidget*> Chain;
  const QWidget* W = LevelSlider();
  // The focus chain is a ring through all widgets of the window, including ones Tab skips, hence
  // the filter and the stop on coming back to the start. The test comes after the body because
  // start and end are the same widget.
  do {
    if (W->focusPolicy() & Qt::TabFocus)
      Chain.push_back(W);
    W = W->nextInFocusChain();
  } while (W != LevelSlider());
  // Also keeps the loop below from reading past the end of Expected.
  ASSERT_EQ(Chain.size(), std::size(Expected));
  for (size_t i = 0; i < Chain.size(); ++i)
    EXPECT_EQ(Chain[i], Expected[i]) << "stop " << i << " is " << Chain[i]->objectName().toStdString();
}

// Every caption must fit its control with the font actually in use...
TEST_F(SettingsDialogTest, NoTextIsClipped) {
  // Two digits in both labels make their longest texts, "10 Level" and "16 Thread".
  Dialog->SetSettings({10, 16, true, 0});
  Dialog->show();
  for (const QWidget* W : {static_cast<QWidget*>(LevelLabel()), static_cast<QWidget*>(ThreadLabel()),
                           static_cast<QWidget*>(AssignProcessorsBox()), static_cast<QWidget*>(OkButton()),
                           static_cast<QWidget*>(CancelButton())}) {
    const QSize Need = W->sizeHint();
    EXPECT_GE(W->width(), Need.width()) << W->objectName().toStdString();
    EXPECT_GE(W->height(), W->fontMetrics().height()) << W->objectName().toStdString();
  }
  for (const char* Name : {"SceneGroup", "ThreadGroup"}) {
    const QGroupBox* Box = Control<QGroupBox>(*Dialog, Name);
    // The margin leaves room beside the title: in a box 461 wide it must stay under 445 pixels.
    EXPECT_LT(Box->fontMetrics().horizontalAdvance(Box->title()), Box->width() - 16) << Name;
  }
  const QComboBox* Combo = PatternBox();
  // A larger margin than for the titles, as the frame and the drop-down arrow take space too. At a
  // width of 147 an item must stay under 123 pixels.
  for (int i = 0; i < Combo->count(); ++i)
    EXPECT_LT(Combo->fontMetrics().horizontalAdvance(Combo->itemText(i)), Combo->width() - 24) << "item " << i;
}

// ...and be drawn with real glyphs, not the missing-glyph box.
TEST_F(SettingsDialogTest, JapaneseTextHasRealGlyphs) {
  QStringList Texts{Dialog->windowTitle(), Control<QGroupBox>(*Dialog, "SceneGroup")->title(),
                    Control<QGroupBox>(*Dialog, "ThreadGroup")->title(), AssignProcessorsBox()->text()};
  for (int i = 0; i < PatternBox()->count(); ++i)
    Texts << PatternBox()->itemText(i);
  for (const QString& Text : Texts) {
    // Shapes the text as Qt would for drawing, fallback fonts included. Without a created line
    // there would be no glyph runs to look at.
    QTextLayout Layout(Text, Dialog->font());
    Layout.beginLayout();
    Layout.createLine();
    Layout.endLayout();
    int Glyphs = 0;
    // A text split over several fonts gives several runs, each with its own glyph numbering. In
    // every font index 0 is the missing glyph.
    for (const QGlyphRun& Run : Layout.glyphRuns())
      for (quint32 Index : Run.glyphIndexes()) {
        ++Glyphs;
        EXPECT_NE(Index, 0u) << Text.toStdString() << " in " << Run.rawFont().familyName().toStdString();
      }
    // One glyph per character is expected. Without this count a text that produced no glyphs would
    // pass, as the loop would have nothing to check.
    EXPECT_EQ(Glyphs, Text.size()) << Text.toStdString();
  }
}

// --- behaviour -------------------------------------------------------------

TEST_F(SettingsDialogTest, ShowsTheSettingsHandedIn) {
  // The checks run inside the callback, while the dialog is open, and Cancel then ends exec().
  Exec(Defaults, [&](TSettingsDialog&) {
    EXPECT_EQ(LevelSlider()->value(), 2);
    EXPECT_EQ(ThreadSlider()->value(), 2);
    EXPECT_TRUE(AssignProcessorsBox()->isChecked());
    EXPECT_EQ(PatternBox()->currentIndex(), 0);
    EXPECT_EQ(PatternBox()->currentText(), QStringLiteral("サークルライン"));
    EXPECT_EQ(LevelLabel()->text(), QStringLiteral(" 2 Level"));
    EXPECT_EQ(ThreadLabel()->text(), QStringLiteral(" 2 Thread"));
    CancelButton()->click();
  });
}

struct TLabelCase {
  int Level, Threads;
  const char* LevelLabel;
  const char* ThreadLabel;
};

TEST_F(SettingsDialogTest, LabelsPadToTwoCharacters) {
  // Covers both ends of each slider's range, 0 and 10, 1 and 16, and the change from one digit to
  // two.
  const TLabelCase Cases[] = {{7, 12, " 7 Level", "12 Thread"},  {0, 1, " 0 Level", " 1 Thread"},
                              {10, 16, "10 Level", "16 Thread"}, {9, 9, " 9 Level", " 9 Thread"}};
  for (const TLabelCase& C : Cases) {
    // The same dialog is opened again for each case, so this also shows that values from the
    // previous opening do not linger.
    Exec({C.Level, C.Threads, false, 3}, [&](TSettingsDialog&) {
      EXPECT_EQ(LevelLabel()->text(), QString::fromLatin1(C.LevelLabel));
      EXPECT_EQ(ThreadLabel()->text(), QString::fromLatin1(C.ThreadLabel));
      EXPECT_FALSE(AssignProcessorsBox()->isChecked());
      EXPECT_EQ(PatternBox()->currentIndex(), 3);
      CancelButton()->click();
    });
  }
}

TEST_F(SettingsDialogTest, EitherSliderUpdatesBothLabels) {
  Exec(Defaults, [&](TSettingsDialog&) {
    // Blanked so that a label nobody rewrites shows up as empty. Otherwise the thread label would
    // still read " 2 Thread" from the opening and pass without an update.
    LevelLabel()->setText({});
    ThreadLabel()->setText({});
    LevelSlider()->setValue(7);
    EXPECT_EQ(LevelLabel()->text(), QStringLiteral(" 7 Level"));
    EXPECT_EQ(ThreadLabel()->text(), QStringLiteral(" 2 Thread"));
    LevelLabel()->setText({});
    ThreadLabel()->setText({});
    ThreadSlider()->setValue(12);
    EXPECT_EQ(LevelLabel()->text(), QStringLiteral(" 7 Level"));
    EXPECT_EQ(ThreadLabel()->text(), QStringLiteral("12 Thread"));
    CancelButton()->click();
  });
}

TEST_F(SettingsDialogTest, OkTakesTheControlsBack) {
  const int Code = Exec(Defaults, [&](TSettingsDialog&) {
    // All four values differ from Defaults, so a control that is not read back cannot go
    // unnoticed.
    LevelSlider()->setValue(0);
    ThreadSlider()->setValue(16);
    AssignProcessorsBox()->setChecked(false);
    PatternBox()->setCurrentIndex(5);
    QTest::mouseClick(OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(Code, QDialog::Accepted);
  EXPECT_EQ(Dialog->Settings(), (TSettings{0, 16, false, 5}));
}

TEST_F(SettingsDialogTest, OkWithNothingSelectedGivesPatternZero) {
  Exec({4, 3, true, 4}, [&](TSettingsDialog&) {
    // Index -1 is a combo box without a selection. The pattern handed in is 4, so a result of 0 is
    // neither the old value nor the -1.
    PatternBox()->setCurrentIndex(-1);
    OkButton()->click();
  });
  EXPECT_EQ(Dialog->Settings(), (TSettings{4, 3, true, 0}));
}

// Values outside the controls' ranges come back as what the controls showed.
TEST_F(SettingsDialogTest, OutOfRangeSettingsComeBackInRange) {
  // The sliders clamp 42 to 10 and 0 to 1. The combo box has no item 9 and drops to no selection,
  // which OK turns into pattern 0.
  Exec({42, 0, true, 9}, [&](TSettingsDialog&) {
    EXPECT_EQ(LevelSlider()->value(), 10);
    EXPECT_EQ(ThreadSlider()->value(), 1);
    EXPECT_EQ(PatternBox()->currentIndex(), -1);
    OkButton()->click();
  });
  EXPECT_EQ(Dialog->Settings(), (TSettings{10, 1, true, 0}));
  // The opposite ends: -5 becomes 0, 99 becomes 16, and pattern -1 again comes back as 0.
  Exec({-5, 99, false, -1}, [&](TSettingsDialog&) { OkButton()->click(); });
  EXPECT_EQ(Dialog->Settings(), (TSettings{0, 16, false, 0}));
}

// Cancel and the close box both leave the settings as handed in.
TEST_F(SettingsDialogTest, CancelAndCloseBoxKeepTheSettings) {
  const std::pair<const char*, std::function<void(TSettingsDialog&)>> Closers[] = {
      {"Cancel", [&](TSettingsDialog&) { QTest::mouseClick(CancelButton(), Qt::LeftButton); }},
      {"close box", [&](TSettingsDialog& D) { D.windowHandle()->close(); }},
  };
  for (const auto& [Name, Close] : Closers) {
    const TSettings In{3, 5, false, 2};
    const int Code = Exec(In, [&](TSettingsDialog& D) {
      // Every control is moved away from In before closing; an edit that slipped through would
      // make Settings() differ.
      LevelSlider()->setValue(9);
      ThreadSlider()->setValue(14);
      AssignProcessorsBox()->setChecked(true);
      PatternBox()->setCurrentIndex(5);
      Close(D);
    });
    EXPECT_EQ(Code, QDialog::Rejected) << Name;
    EXPECT_EQ(Dialog->Settings(), In) << Name;
  }
}

TEST_F(SettingsDialogTest, NoButtonIsDefaultOrBoundToEnterOrEscape) {
  // autoDefault is checked as well because Qt switches it on for push buttons in a dialog, and
  // such a button becomes the default one when it gets the focus.
  EXPECT_FALSE(OkButton()->isDefault() || OkButton()->autoDefault());
  EXPECT_FALSE(CancelButton()->isDefault() || CancelButton()->autoDefault());
  Exec(Defaults, [&](TSettingsDialog& D) {
    // An unsaved edit: if it were taken over, the level would be 6 instead of 2 in the last check.
    LevelSlider()->setValue(6);
    for (QWidget* Target : {static_cast<QWidget*>(LevelSlider()), static_cast<QWidget*>(OkButton()),
                            static_cast<QWidget*>(CancelButton())}) {
      Target->setFocus();
      // QDialog by itself rejects on Escape and clicks the default button on Return or Enter, so
      // each key is tried with the focus on the slider and on both buttons.
      for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Target, Key);
        EXPECT_TRUE(D.isVisible()) << "key " << Key << " closed the dialog from "
                                   << Target->objectName().toStdString();
        // Once closed, the dialog has no use for further keys or for the Cancel click below.
        if (!D.isVisible())
          return;
      }
    }
    // Asked again because the focus has been on both buttons by now, which is when an autoDefault
    // button would have become the default.
    EXPECT_FALSE(OkButton()->isDefault() || CancelButton()->isDefault());
    CancelButton()->click();
  });
  EXPECT_EQ(Dialog->Settings(), Defaults);
}

}  // namespace
