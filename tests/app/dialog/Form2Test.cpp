// The settings dialog on its own: layout, captions, the hand-over of the four
// settings, and how each way of closing treats them.
#include "app/uSettingsDialog.h"
#include "tests/app/dialog/DialogDriver.h"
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

// Looks a child up by class and object name together, so a control of another class counts as not
// found. A miss records a failure and still returns null, since ASSERT_* cannot be used in a
// function that returns a value.
template <class T>
T* Control(const TForm2& Dialog, const char* Name) {
  T* Found = Dialog.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(Found, nullptr) << Name;
  return Found;
}

// Level (TrackBar1), threads (TrackBar2), the check box and the pattern index (ComboBox1), in that
// order.
constexpr TSettings Defaults{2, 2, true, 0};

class Form2Test : public testing::Test {
protected:
  void SetUp() override {
    TestApp();
    Owner = std::make_unique<QWidget>();
    Owner->setGeometry(300, 200, 400, 300);
    Owner->show();
    Dialog = new TForm2(Owner.get());
  }
  void TearDown() override {
    // Qt deletes a child widget with its parent, so the dialog goes first; after the owner, this
    // delete could free it a second time.
    delete Dialog;
    Owner.reset();
  }

  // Opens the dialog modally with S handed in, lets Act work on it, and
  // returns exec()'s result.
  int Exec(const TSettings& S, const std::function<void(TForm2&)>& Act) {
    Dialog->SetSettings(S);
    // Neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a result that was never assigned
    // matches neither.
    int Code = -1;
    // exec() blocks in its own event loop, so Act has to run while that loop is going. Act must
    // also close the dialog; LeftOpen tells when it did not.
    const TDriveResult Drive = DriveModalDialog([&] { Code = Dialog->exec(); }, Act);
    EXPECT_TRUE(Drive.Acted) << "the dialog never showed modally";
    EXPECT_FALSE(Drive.LeftOpen) << "the dialog did not close";
    return Code;
  }

  QSlider* TrackBar1() const { return Control<QSlider>(*Dialog, "TrackBar1"); }
  QSlider* TrackBar2() const { return Control<QSlider>(*Dialog, "TrackBar2"); }
  QLabel* Label1() const { return Control<QLabel>(*Dialog, "Label1"); }
  QLabel* Label2() const { return Control<QLabel>(*Dialog, "Label2"); }
  QComboBox* ComboBox1() const { return Control<QComboBox>(*Dialog, "ComboBox1"); }
  QCheckBox* CheckBox1() const { return Control<QCheckBox>(*Dialog, "CheckBox1"); }
  QPushButton* Button1() const { return Control<QPushButton>(*Dialog, "Button1"); }
  QPushButton* Button2() const { return Control<QPushButton>(*Dialog, "Button2"); }

  std::unique_ptr<QWidget> Owner;
  TForm2* Dialog = nullptr;
};

// --- layout ----------------------------------------------------------------

struct TPlacement {
  const char* Name;
  const char* Parent;
  QRect Geometry;
};

// Geometry is relative to the parent. Button1 ends at 255 + 101 = 356, six pixels before Button2,
// which ends at 463, level with the right edge of GroupBox2 (2 + 461). Controls whose width
// follows their text are left to the next test.
const TPlacement Placements[] = {
    {"GroupBox1", "TForm2", {4, 4, 461, 89}},    {"TrackBar1", "GroupBox1", {12, 20, 377, 25}},
    {"ComboBox1", "GroupBox1", {18, 56, 147, 21}}, {"GroupBox2", "TForm2", {2, 99, 461, 90}},
    {"TrackBar2", "GroupBox2", {12, 20, 377, 25}}, {"Button1", "TForm2", {255, 195, 101, 25}},
    {"Button2", "TForm2", {362, 195, 101, 25}},
};

TEST_F(Form2Test, ControlsSitAtTheirPlacesAndSizes) {
  EXPECT_EQ(Dialog->size(), QSize(471, 224));
  for (const TPlacement& P : Placements) {
    const QWidget* W = Control<QWidget>(*Dialog, P.Name);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->parentWidget()->objectName(), QString::fromLatin1(P.Parent)) << P.Name;
    EXPECT_EQ(W->geometry(), P.Geometry) << P.Name;
  }
}

TEST_F(Form2Test, TextsGrowOnlyToTheRightOfTheirPlaces) {
  Dialog->show();
  struct TAnchor {
    const char* Name;
    // Only the top left corner is compared; the sizes here are not read, and the check box's
    // minimum is asserted after the loop.
    QRect Designed;
  };
  const TAnchor Anchors[] = {{"Label1", {395, 28, 23, 13}}, {"Label2", {395, 28, 43, 13}},
                             {"CheckBox1", {20, 60, 221, 17}}};
  for (const TAnchor& A : Anchors) {
    const QWidget* W = Control<QWidget>(*Dialog, A.Name);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->pos(), A.Designed.topLeft()) << A.Name;
    // geometry() is in the parent's coordinates, as is the parent's rect(). In a box 461 wide, a
    // label at x 395 may grow to 66 pixels.
    EXPECT_TRUE(W->parentWidget()->rect().contains(W->geometry())) << A.Name << " leaves its group box";
  }
  EXPECT_GE(CheckBox1()->width(), 221);
  EXPECT_GE(CheckBox1()->height(), 17);
}

TEST_F(Form2Test, IsAFixedDialogWithoutMinimiseOrMaximise) {
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("設定"));
  EXPECT_EQ(Dialog->minimumSize(), QSize(471, 224));
  EXPECT_EQ(Dialog->maximumSize(), QSize(471, 224));
  const Qt::WindowFlags Flags = Dialog->windowFlags();
  // Qt::Dialog includes the Qt::Window bit, so testing it with & alone would also pass for an
  // ordinary window; the masked type has to be equal.
  EXPECT_EQ(Flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowContextHelpButtonHint);
}

TEST_F(Form2Test, UsesAnElevenPixelFont) {
  // pixelSize() is -1 for a font set in points, so such a font fails here whatever its size on
  // screen.
  EXPECT_EQ(Dialog->font().pixelSize(), 11);
  for (const QWidget* W : Dialog->findChildren<QWidget*>())
    if (!W->objectName().isEmpty() && !W->objectName().startsWith(QLatin1String("qt_"))) {
      EXPECT_EQ(W->font().pixelSize(), 11) << W->objectName().toStdString();
    }
}

TEST_F(Form2Test, IsCentredOnItsOwner) {
  Dialog->show();
  const QPoint Centre = Owner->frameGeometry().center();
  const QPoint Mine = Dialog->frameGeometry().center();
  // QRect::center() drops half pixels, which can cost one pixel on each axis. manhattanLength()
  // adds both axes, so an offset of (1, 1) gives 2 and passes.
  EXPECT_LE((Mine - Centre).manhattanLength(), 2) << "owner centre " << Centre.x() << "," << Centre.y()
                                                   << " dialog centre " << Mine.x() << "," << Mine.y();
}

TEST_F(Form2Test, CaptionsAndItemsAreTheJapaneseOnes) {
  EXPECT_EQ(Control<QGroupBox>(*Dialog, "GroupBox1")->title(), QStringLiteral("与える負荷レベル"));
  EXPECT_EQ(Control<QGroupBox>(*Dialog, "GroupBox2")->title(), QStringLiteral("分散処理スレッド数"));
  EXPECT_EQ(CheckBox1()->text(), QStringLiteral("スレッドをプロセスに可能な限り割り当てる。"));
  EXPECT_EQ(Button1()->text(), QStringLiteral("OK"));
  EXPECT_EQ(Button2()->text(), QStringLiteral("Cancel"));
  const QStringList Items{QStringLiteral("サークルライン"), QStringLiteral("ボックスライン"),
                          QStringLiteral("フォグ"), QStringLiteral("ノイズ"),
                          QStringLiteral("ゾルベック"), QStringLiteral("ミックス")};
  // Position counts as much as text, because the pattern setting is the item's index.
  ASSERT_EQ(ComboBox1()->count(), Items.size());
  for (int i = 0; i < Items.size(); ++i)
    EXPECT_EQ(ComboBox1()->itemText(i), Items[i]) << "item " << i;
  EXPECT_FALSE(ComboBox1()->isEditable());
}

TEST_F(Form2Test, SlidersHaveTheirRangesStepsAndTicks) {
  struct TRange {
    QSlider* Slider;
    int Minimum, Maximum;
  };
  for (const TRange& R : {TRange{TrackBar1(), 0, 10}, TRange{TrackBar2(), 1, 16}}) {
    EXPECT_EQ(R.Slider->minimum(), R.Minimum);
    EXPECT_EQ(R.Slider->maximum(), R.Maximum);
    EXPECT_EQ(R.Slider->pageStep(), 1);
    EXPECT_EQ(R.Slider->singleStep(), 1);
    EXPECT_EQ(R.Slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(R.Slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(R.Slider->tickInterval(), 1);
  }
}

TEST_F(Form2Test, TabOrderRunsThroughTheGroupsThenTheButtons) {
  const QWidget* Expected[] = {TrackBar1(), ComboBox1(), TrackBar2(), CheckBox1(), Button1(), Button2()};
  std::vector<const QWidget*> Chain;
  const QWidget* W = TrackBar1();
  // The focus chain is a ring that also holds widgets Tab never stops at, so these are filtered
  // out. The test comes last because the walk starts on the widget that ends it.
  do {
    if (W->focusPolicy() & Qt::TabFocus)
      Chain.push_back(W);
    W = W->nextInFocusChain();
  } while (W != TrackBar1());
  // Checked before the loop, which would otherwise index past Expected if the chain had an extra
  // stop.
  ASSERT_EQ(Chain.size(), std::size(Expected));
  for (size_t i = 0; i < Chain.size(); ++i)
    EXPECT_EQ(Chain[i], Expected[i]) << "stop " << i << " is " << Chain[i]->objectName().toStdString();
}

// Every caption must fit its control with the font actually in use...
TEST_F(Form2Test, NoTextIsClipped) {
  // The top of both ranges gives two-digit labels, \"10 Level\" and \"16 Thread\", where smaller
  // values have a padding space in place of the first digit.
  Dialog->SetSettings({10, 16, true, 0});
  Dialog->show();
  for (const QWidget* W : {static_cast<QWidget*>(Label1()), static_cast<QWidget*>(Label2()),
                           static_cast<QWidget*>(CheckBox1()), static_cast<QWidget*>(Button1()),
                           static_cast<QWidget*>(Button2())}) {
    const QSize Need = W->sizeHint();
    EXPECT_GE(W->width(), Need.width()) << W->objectName().toStdString();
    // Height is held to the font's line height and not to the size hint, so a control lower than
    // its style prefers still passes if the text fits.
    EXPECT_GE(W->height(), W->fontMetrics().height()) << W->objectName().toStdString();
  }
  for (const char* Name : {"GroupBox1", "GroupBox2"}) {
    const QGroupBox* Box = Control<QGroupBox>(*Dialog, Name);
    EXPECT_LT(Box->fontMetrics().horizontalAdvance(Box->title()), Box->width() - 16) << Name;
  }
  const QComboBox* Combo = ComboBox1();
  for (int i = 0; i < Combo->count(); ++i)
    EXPECT_LT(Combo->fontMetrics().horizontalAdvance(Combo->itemText(i)), Combo->width() - 24) << "item " << i;
}

// ...and be drawn with real glyphs, not the missing-glyph box.
TEST_F(Form2Test, JapaneseTextHasRealGlyphs) {
  QStringList Texts{Dialog->windowTitle(), Control<QGroupBox>(*Dialog, "GroupBox1")->title(),
                    Control<QGroupBox>(*Dialog, "GroupBox2")->title(), CheckBox1()->text()};
  for (int i = 0; i < ComboBox1()->count(); ++i)
    Texts << ComboBox1()->itemText(i);
  for (const QString& Text : Texts) {
    QTextLayout Layout(Text, Dialog->font());
    // glyphRuns() has nothing to return until a line has been laid out between beginLayout() and
    // endLayout().
    Layout.beginLayout();
    Layout.createLine();
    Layout.endLayout();
    int Glyphs = 0;
    for (const QGlyphRun& Run : Layout.glyphRuns())
      for (quint32 Index : Run.glyphIndexes()) {
        ++Glyphs;
        // Glyph 0 is the one a font draws for a character it lacks. The family is printed because
        // Qt may have taken the run from a fallback font.
        EXPECT_NE(Index, 0u) << Text.toStdString() << " in " << Run.rawFont().familyName().toStdString();
      }
    // Without this count, a text that produced no glyphs would pass the loop unchecked. One glyph
    // per UTF-16 unit holds for these texts, which have no surrogate pairs.
    EXPECT_EQ(Glyphs, Text.size()) << Text.toStdString();
  }
}

// --- behaviour -------------------------------------------------------------

TEST_F(Form2Test, ShowsTheSettingsHandedIn) {
  Exec(Defaults, [&](TForm2&) {
    EXPECT_EQ(TrackBar1()->value(), 2);
    EXPECT_EQ(TrackBar2()->value(), 2);
    EXPECT_TRUE(CheckBox1()->isChecked());
    EXPECT_EQ(ComboBox1()->currentIndex(), 0);
    EXPECT_EQ(ComboBox1()->currentText(), QStringLiteral("サークルライン"));
    EXPECT_EQ(Label1()->text(), QStringLiteral(" 2 Level"));
    EXPECT_EQ(Label2()->text(), QStringLiteral(" 2 Thread"));
    Button2()->click();
  });
}

struct TLabelCase {
  int Level, Threads;
  const char* Label1;
  const char* Label2;
};

TEST_F(Form2Test, LabelsPadToTwoCharacters) {
  const TLabelCase Cases[] = {{7, 12, " 7 Level", "12 Thread"},  {0, 1, " 0 Level", " 1 Thread"},
                              {10, 16, "10 Level", "16 Thread"}, {9, 9, " 9 Level", " 9 Thread"}};
  for (const TLabelCase& C : Cases) {
    // The same dialog is opened for each case, so every round also shows that SetSettings replaces
    // what the last one left. The unchecked box and pattern 3 both differ from Defaults.
    Exec({C.Level, C.Threads, false, 3}, [&](TForm2&) {
      EXPECT_EQ(Label1()->text(), QString::fromLatin1(C.Label1));
      EXPECT_EQ(Label2()->text(), QString::fromLatin1(C.Label2));
      EXPECT_FALSE(CheckBox1()->isChecked());
      EXPECT_EQ(ComboBox1()->currentIndex(), 3);
      Button2()->click();
    });
  }
}

TEST_F(Form2Test, EitherSliderUpdatesBothLabels) {
  Exec(Defaults, [&](TForm2&) {
    // Blanked so that a handler refreshing only its own label leaves the other empty and fails.
    // The new slider values must differ from the current 2, as QSlider signals only real changes.
    Label1()->setText({});
    Label2()->setText({});
    TrackBar1()->setValue(7);
    EXPECT_EQ(Label1()->text(), QStringLiteral(" 7 Level"));
    EXPECT_EQ(Label2()->text(), QStringLiteral(" 2 Thread"));
    Label1()->setText({});
    Label2()->setText({});
    TrackBar2()->setValue(12);
    EXPECT_EQ(Label1()->text(), QStringLiteral(" 7 Level"));
    EXPECT_EQ(Label2()->text(), QStringLiteral("12 Thread"));
    Button2()->click();
  });
}

TEST_F(Form2Test, OkTakesTheControlsBack) {
  const int Code = Exec(Defaults, [&](TForm2&) {
    // Each control is moved off its Defaults value, so a setting that OK failed to take over would
    // show.
    TrackBar1()->setValue(0);
    TrackBar2()->setValue(16);
    CheckBox1()->setChecked(false);
    ComboBox1()->setCurrentIndex(5);
    QTest::mouseClick(Button1(), Qt::LeftButton);
  });
  EXPECT_EQ(Code, QDialog::Accepted);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(Dialog->Settings(), (TSettings{0, 16, false, 5}));
}

TEST_F(Form2Test, OkWithNothingSelectedGivesPatternZero) {
  Exec({4, 3, true, 4}, [&](TForm2&) {
    // Index -1 is a combo box with no selection. OK turns it into 0, not back into the 4 handed
    // in, while the other three settings pass through unchanged.
    ComboBox1()->setCurrentIndex(-1);
    Button1()->click();
  });
  EXPECT_EQ(Dialog->Settings(), (TSettings{4, 3, true, 0}));
}

// Values outside the controls' ranges come back as what the controls showed.
TEST_F(Form2Test, OutOfRangeSettingsComeBackInRange) {
  // The sliders clamp 42 to 10 and 0 to 1. Index 9 is past the six items, so nothing is selected,
  // and OK then gives pattern 0.
  Exec({42, 0, true, 9}, [&](TForm2&) {
    EXPECT_EQ(TrackBar1()->value(), 10);
    EXPECT_EQ(TrackBar2()->value(), 1);
    EXPECT_EQ(ComboBox1()->currentIndex(), -1);
    Button1()->click();
  });
  EXPECT_EQ(Dialog->Settings(), (TSettings{10, 1, true, 0}));
  // The opposite ends: -5 becomes 0, 99 becomes 16, and pattern -1 becomes 0.
  Exec({-5, 99, false, -1}, [&](TForm2&) { Button1()->click(); });
  EXPECT_EQ(Dialog->Settings(), (TSettings{0, 16, false, 0}));
}

// Cancel and the close box both leave the settings as handed in.
TEST_F(Form2Test, CancelAndCloseBoxKeepTheSettings) {
  // The close box is imitated by closing the native window, which takes the close event path
  // instead of calling the dialog's own slots. That window is there because Closers run while the
  // dialog is shown.
  const std::pair<const char*, std::function<void(TForm2&)>> Closers[] = {
      {"Cancel", [&](TForm2&) { QTest::mouseClick(Button2(), Qt::LeftButton); }},
      {"close box", [&](TForm2& D) { D.windowHandle()->close(); }},
  };
  for (const auto& [Name, Close] : Closers) {
    // Differs in all four fields from what is set below, so any edit that leaked into the settings
    // is caught.
    const TSettings In{3, 5, false, 2};
    const int Code = Exec(In, [&](TForm2& D) {
      TrackBar1()->setValue(9);
      TrackBar2()->setValue(14);
      CheckBox1()->setChecked(true);
      ComboBox1()->setCurrentIndex(5);
      Close(D);
    });
    EXPECT_EQ(Code, QDialog::Rejected) << Name;
    EXPECT_EQ(Dialog->Settings(), In) << Name;
  }
}

TEST_F(Form2Test, NoButtonIsDefaultOrBoundToEnterOrEscape) {
  // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter would then click
  // one of them.
  EXPECT_FALSE(Button1()->isDefault() || Button1()->autoDefault());
  EXPECT_FALSE(Button2()->isDefault() || Button2()->autoDefault());
  Exec(Defaults, [&](TForm2& D) {
    TrackBar1()->setValue(6);
    for (QWidget* Target : {static_cast<QWidget*>(TrackBar1()), static_cast<QWidget*>(Button1()),
                            static_cast<QWidget*>(Button2())}) {
      // Focus matters: an autoDefault button becomes the default one when focused, and keys reach
      // the focused control first. Escape is tried too because QDialog normally rejects on it.
      Target->setFocus();
      for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Target, Key);
        EXPECT_TRUE(D.isVisible()) << "key " << Key << " closed the dialog from "
                                   << Target->objectName().toStdString();
        // Once closed, further keys would only repeat the failure, and there is no dialog left for
        // Button2 to close.
        if (!D.isVisible())
          return;
      }
    }
    EXPECT_FALSE(Button1()->isDefault() || Button2()->isDefault());
    Button2()->click();
  });
  // TrackBar1 was moved to 6, so a key press that had accepted the dialog would show up here as
  // level 6.
  EXPECT_EQ(Dialog->Settings(), Defaults);
}

}  // namespace
